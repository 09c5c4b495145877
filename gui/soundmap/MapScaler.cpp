#include "soundmap/MapScaler.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>

namespace vk::soundmap {

bool CBasicScalerEngine::computeDistances(Eigen::MatrixXf& distances, const FeatureList& features)
{
    const Eigen::Index n = static_cast<Eigen::Index>(features.size());
    distances.setZero(n, n);
    if (n == 0)
        return !stopped();
    const size_t length = features.front().size();
    for (Eigen::Index i = 0; i < n; ++i) {
        if (stopped())
            return false;
        const std::vector<float>& fi = features[static_cast<size_t>(i)];
        for (Eigen::Index j = 0; j < i; ++j) {
            const std::vector<float>& fj = features[static_cast<size_t>(j)];
            float sum = 0.0f;
            for (size_t k = 0; k < length; ++k) {
                const float a = k < fi.size() ? fi[k] : 0.0f;
                const float b = k < fj.size() ? fj[k] : 0.0f;
                sum += (a - b) * (a - b);
            }
            const float d = std::sqrt(sum);
            distances(i, j) = d;
            distances(j, i) = d;
        }
    }
    return true;
}

void CBasicScalerEngine::transform(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances)
{
    result = distances;
}

void CBasicScalerEngine::decompose(Eigen::MatrixXf& eigenvectors, Eigen::VectorXf& eigenvalues,
                                   const Eigen::MatrixXf& matrix)
{
    if (matrix.rows() == 0) {
        eigenvectors.resize(0, 0);
        eigenvalues.resize(0);
        return;
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(matrix, Eigen::ComputeEigenvectors);
    eigenvalues = solver.eigenvalues();
    eigenvectors = solver.eigenvectors();
}

void CBasicScalerEngine::computeCoordinates(std::vector<MapPoint>&, const Eigen::MatrixXf&, const Eigen::VectorXf&) {}

void CBasicScalerEngine::normalise(std::vector<MapPoint>& points)
{
    auto stretch = [&points](float MapPoint::*axis) {
        float low = 0.0f, high = 0.0f;
        bool any = false;
        for (const MapPoint& p : points) {
            const float v = p.*axis;
            if (!std::isfinite(v))
                continue;
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
        const float range = high - low;
        const bool flat = !(range > 0.0f) || !std::isfinite(range) || !std::isfinite(kMapExtent / range);
        for (MapPoint& p : points) {
            float& v = p.*axis;
            v = flat || !std::isfinite(v) ? kMapExtent / 2.0f : kMapExtent / range * (v - low);
        }
    };
    stretch(&MapPoint::x);
    stretch(&MapPoint::y);
}

bool CBasicScalerEngine::scale(std::vector<MapPoint>& points, const FeatureList& features)
{
    if (features.empty())
        return !stopped();
    Eigen::MatrixXf matrix;
    {
        Eigen::MatrixXf distances;
        if (!computeDistances(distances, features))
            return false;
        transform(matrix, distances);
    } // the distances are not needed beyond here: one matrix fewer during the solve
    if (stopped())
        return false;
    Eigen::MatrixXf eigenvectors;
    Eigen::VectorXf eigenvalues;
    decompose(eigenvectors, eigenvalues, matrix);
    if (stopped())
        return false;
    std::vector<MapPoint> placed;
    placed.reserve(features.size());
    computeCoordinates(placed, eigenvectors, eigenvalues);
    normalise(placed);
    points.insert(points.end(), placed.begin(), placed.end());
    return true;
}

void CMDSScalerEngine::transform(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances)
{
    const Eigen::Index n = distances.rows();
    result.resize(n, n);
    if (n == 0)
        return;
    const float count = static_cast<float>(n);
    Eigen::VectorXf rowSums(n);
    float total = 0.0f;
    for (Eigen::Index j = 0; j < n; ++j) {
        float r = 0.0f;
        for (Eigen::Index k = 0; k < n; ++k)
            r += distances(j, k) * distances(j, k);
        rowSums(j) = r;
        total += r;
    }
    const float centre = total / (count * count);
    for (Eigen::Index k = 0; k < n; ++k)
        for (Eigen::Index j = 0; j < n; ++j) {
            const float s = distances(j, k) * distances(j, k);
            result(j, k) = -0.5f * (s - rowSums(j) / count - rowSums(k) / count + centre);
        }
}

void CMDSScalerEngine::computeCoordinates(std::vector<MapPoint>& points, const Eigen::MatrixXf& eigenvectors,
                                          const Eigen::VectorXf& eigenvalues)
{
    const Eigen::Index n = eigenvalues.size();
    if (n == 0 || eigenvectors.rows() != n || eigenvectors.cols() != n)
        return;
    const float largest = eigenvalues(n - 1);
    auto root = [largest](float lambda) {
        return lambda > 0.0f && lambda >= 1e-6f * largest ? std::sqrt(lambda) : 0.0f;
    };
    const float a = root(largest);
    const float b = n >= 2 ? root(eigenvalues(n - 2)) : 0.0f;
    for (Eigen::Index i = 0; i < n; ++i)
        points.push_back({a * eigenvectors(i, n - 1), n >= 2 ? b * eigenvectors(i, n - 2) : 0.0f});
}

} // namespace vk::soundmap
