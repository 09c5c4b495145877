#pragma once
// Placing the map's patches in two dimensions: the Euclidean distances
// between their feature vectors, classical multidimensional scaling of those
// distances, and both axes stretched to 0..1023.
//
// Only the two largest eigenpairs of the n × n matrix are needed, so the
// solve is iterative (Lanczos with full reorthogonalisation, in double
// precision), each step one product of the single-precision matrix with a
// double vector, O(n²): well under a second for thousands of patches where
// a full decomposition takes a minute.
// Each eigenvector's sign is fixed (its largest element positive), so the
// same matrix always gives the same map.
//
// The base engine runs the steps through its virtual operations; the MDS
// engine supplies the double-centring and the coordinates. Engines keep no
// state but the stop check they were given, which is asked between the rows
// of the distances, before every product of the solve and after it: a stop
// is seen within one product at any size. Any thread.
#include "gui/soundmap/MapFiles.h"
#include "gui/soundmap/SoundMapTypes.h"

#include <Eigen/Dense>

#include <vector>

namespace vk::soundmap {

// One feature vector per patch, all of one length.
using FeatureList = std::vector<std::vector<float>>;

class CBasicScalerEngine {
public:
    explicit CBasicScalerEngine(StopCheck stop = {})
        : stop_(std::move(stop))
    {}
    virtual ~CBasicScalerEngine() = default;

    // distances(i, j) = |f_i − f_j| over the length of the first vector (a
    // shorter vector reads 0 beyond its end). False when stopped.
    virtual bool computeDistances(Eigen::MatrixXf& distances, const FeatureList& features);
    // The matrix to decompose; the base copies the distances.
    virtual void transform(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances);
    // The two largest eigenvalues (fewer for a matrix of fewer rows),
    // ascending, and the eigenvector of eigenvalues[c] in column c (one row
    // per row of the matrix). False when stopped (both are then empty).
    virtual bool decompose(Eigen::MatrixXf& eigenvectors, Eigen::VectorXf& eigenvalues, const Eigen::MatrixXf& matrix);
    // One point per row of the eigenvectors; the base places none.
    virtual void computeCoordinates(std::vector<MapPoint>& points, const Eigen::MatrixXf& eigenvectors,
                                    const Eigen::VectorXf& eigenvalues);
    // Stretches each axis to 0..1023; an axis whose points all share one
    // value (or a point that is not finite) is put at 511.5.
    virtual void normalise(std::vector<MapPoint>& points);
    // All of the above in order; appends one point per feature vector. False
    // when stopped (points are then left as they were).
    virtual bool scale(std::vector<MapPoint>& points, const FeatureList& features);

protected:
    bool stopped() const { return stop_ && stop_(); }

private:
    StopCheck stop_;
};

class CMDSScalerEngine : public CBasicScalerEngine {
public:
    using CBasicScalerEngine::CBasicScalerEngine;

    // The double-centred squared distances: −½ (S − r_j/n − r_k/n + T/n²)
    // with S the squared distances, r their row sums and T their sum.
    void transform(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances) override;
    // (√λ₁ v₁(i), √λ₂ v₂(i)) from the two largest eigenvalues (the last two
    // of `eigenvalues`). Eigenvalues below 1e-6 of the largest count as 0
    // (float noise makes zero ones slightly negative); a missing second one
    // is 0.
    void computeCoordinates(std::vector<MapPoint>& points, const Eigen::MatrixXf& eigenvectors,
                            const Eigen::VectorXf& eigenvalues) override;
};

} // namespace vk::soundmap
