#include "gui/soundmap/MapScaler.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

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

namespace {

// y = M x: M the single-precision symmetric matrix, x and y in double.
void multiply(const Eigen::MatrixXf& matrix, const Eigen::VectorXd& x, Eigen::VectorXd& y)
{
    y.setZero(matrix.rows());
    for (Eigen::Index j = 0; j < matrix.cols(); ++j)
        y.noalias() += x(j) * matrix.col(j).cast<double>();
}

// A start vector, the same on every machine: elements in -0.5..0.5 from the
// generator's raw words (the standard fixes mt19937's sequence, not a
// distribution's).
Eigen::VectorXd startVector(Eigen::Index n, std::mt19937& random)
{
    Eigen::VectorXd v(n);
    for (Eigen::Index i = 0; i < n; ++i)
        v(i) = static_cast<double>(random()) / 4294967296.0 - 0.5;
    return v;
}

// Removes from w its parts along the first `count` columns of basis, twice
// (once leaves rounding's share of them).
void orthogonalise(Eigen::VectorXd& w, const Eigen::MatrixXd& basis, Eigen::Index count)
{
    for (int pass = 0; pass < 2; ++pass)
        for (Eigen::Index k = 0; k < count; ++k)
            w -= basis.col(k).dot(w) * basis.col(k);
}

// Each column's largest element (the first of equal ones) made positive.
void fixSigns(Eigen::MatrixXd& vectors)
{
    for (Eigen::Index c = 0; c < vectors.cols(); ++c) {
        Eigen::Index largest = 0;
        vectors.col(c).cwiseAbs().maxCoeff(&largest);
        if (vectors(largest, c) < 0.0)
            vectors.col(c) = -vectors.col(c);
    }
}

} // namespace

// Lanczos with full reorthogonalisation: the Krylov basis grows one product
// at a time (each one preceded by a stop check) until the two largest Ritz
// values' residuals are below 1e-10 of the largest, the basis spans an
// invariant subspace (a random start reaches every eigenvector of a nonzero
// eigenvalue, so its top pairs are exact then), or it holds min(n, 600)
// vectors (the Ritz pairs are then the best the basis gives).
bool CBasicScalerEngine::decompose(Eigen::MatrixXf& eigenvectors, Eigen::VectorXf& eigenvalues,
                                   const Eigen::MatrixXf& matrix)
{
    eigenvectors.resize(0, 0);
    eigenvalues.resize(0);
    const Eigen::Index n = matrix.rows();
    if (stopped())
        return false;
    if (n == 0)
        return true;
    constexpr Eigen::Index kPairs = 2;
    constexpr double kTolerance = 1e-10;
    const Eigen::Index limit = std::min<Eigen::Index>(n, 600);
    std::mt19937 random(20240611u);
    Eigen::MatrixXd basis(n, limit);
    std::vector<double> alpha, beta;
    Eigen::VectorXd w;
    basis.col(0) = startVector(n, random).normalized();
    double norm = 0.0; // the largest |alpha| + beta seen: the matrix's size
    Eigen::VectorXd values;
    Eigen::MatrixXd ritz; // of the tridiagonal matrix
    for (Eigen::Index j = 0;; ++j) {
        if (stopped())
            return false;
        multiply(matrix, basis.col(j), w);
        alpha.push_back(basis.col(j).dot(w));
        orthogonalise(w, basis, j + 1);
        double b = w.norm();
        norm = std::max(norm, std::abs(alpha.back()) + b);
        const Eigen::Index m = j + 1;
        const bool exhausted = b <= 1e-13 * norm;
        if (exhausted && m < std::min(kPairs, n)) {
            // An invariant subspace too small for two pairs (a zero matrix):
            // on with a vector outside it.
            w = startVector(n, random);
            orthogonalise(w, basis, m);
            b = 0.0;
            basis.col(m) = w.normalized();
            beta.push_back(0.0);
            continue;
        }
        if (m >= kPairs || m == n) {
            Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> tridiagonal;
            Eigen::VectorXd diagonal = Eigen::Map<const Eigen::VectorXd>(alpha.data(), m);
            Eigen::VectorXd sub
                = m > 1 ? Eigen::VectorXd(Eigen::Map<const Eigen::VectorXd>(beta.data(), m - 1)) : Eigen::VectorXd();
            tridiagonal.computeFromTridiagonal(diagonal, sub, Eigen::ComputeEigenvectors);
            values = tridiagonal.eigenvalues();
            ritz = tridiagonal.eigenvectors();
            const Eigen::Index pairs = std::min(kPairs, m);
            const double scale = std::max(std::abs(values(m - 1)), std::abs(values(0)));
            bool converged = true;
            for (Eigen::Index p = m - pairs; p < m; ++p)
                converged = converged && b * std::abs(ritz(m - 1, p)) <= kTolerance * scale;
            if (converged || exhausted || m == limit)
                break;
        }
        beta.push_back(b);
        basis.col(m) = w / b;
    }
    if (stopped())
        return false;
    const Eigen::Index m = values.size();
    const Eigen::Index pairs = std::min(kPairs, m);
    Eigen::MatrixXd vectors = basis.leftCols(m) * ritz.rightCols(pairs);
    for (Eigen::Index c = 0; c < pairs; ++c)
        vectors.col(c).normalize();
    fixSigns(vectors);
    eigenvalues = values.tail(pairs).cast<float>();
    eigenvectors = vectors.cast<float>();
    return true;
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
    if (!decompose(eigenvectors, eigenvalues, matrix))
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
    const Eigen::Index pairs = eigenvalues.size();
    if (pairs == 0 || eigenvectors.cols() != pairs)
        return;
    const float largest = eigenvalues(pairs - 1);
    auto root
        = [largest](float lambda) { return lambda > 0.0f && lambda >= 1e-6f * largest ? std::sqrt(lambda) : 0.0f; };
    const float a = root(largest);
    const float b = pairs >= 2 ? root(eigenvalues(pairs - 2)) : 0.0f;
    for (Eigen::Index i = 0; i < eigenvectors.rows(); ++i)
        points.push_back({a * eigenvectors(i, pairs - 1), pairs >= 2 ? b * eigenvectors(i, pairs - 2) : 0.0f});
}

} // namespace vk::soundmap
