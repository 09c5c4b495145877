// Placing patches on the map: feature vectors, the distances between them,
// classical multidimensional scaling of known shapes (exact up to a
// reflection of each axis), the stretch to 0..1023, and degenerate maps.
#include "gui/soundmap/MapScaler.h"
#include "gui/soundmap/PresetFeatures.h"

#include "tests/gui/support/FakeSoundMapSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <cmath>
#include <random>

namespace vk::soundmap {
namespace {

// The steps of the MDS engine one by one, keeping what the result hides.
struct Scaled {
    Eigen::VectorXf eigenvalues; // the two largest, ascending
    float trace = 0.0f; // of the double-centred matrix: the sum of all its eigenvalues
    std::vector<MapPoint> points; // before the stretch
};

// Runs the engine's steps in the order they depend on each other: distances, double-centring, the
// two top eigenpairs, coordinates. The stretch is left out, so the points stay in feature units
// and their distances can be compared with those of the features. The trace minus the two
// eigenvalues is what a flat map loses.
Scaled placeByMds(const FeatureList& features)
{
    CMDSScalerEngine engine;
    Eigen::MatrixXf distances, centred, vectors;
    Scaled s;
    EXPECT_TRUE(engine.computeDistances(distances, features));
    engine.transform(centred, distances);
    s.trace = centred.trace();
    EXPECT_TRUE(engine.decompose(vectors, s.eigenvalues, centred));
    engine.computeCoordinates(s.points, vectors, s.eigenvalues);
    return s;
}

// Plain Euclidean distance, worked out apart from the engine so that the tests have something
// independent to compare with. b must be at least as long as a.
float distance(const std::vector<float>& a, const std::vector<float>& b)
{
    float sum = 0.0f;
    for (size_t k = 0; k < a.size(); ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(sum);
}

// Kruskal's stress-1 of the 2-D points against the features' distances.
double stress1(const FeatureList& features, const std::vector<MapPoint>& points)
{
    double misfit = 0.0, total = 0.0;
    // Takes each pair once, with j below i. At least one pair must lie apart, or the closing
    // division is 0 / 0.
    for (size_t i = 0; i < features.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const double d = distance(features[i], features[j]);
            const double d2 = std::hypot(points[i].x - points[j].x, points[i].y - points[j].y);
            misfit += (d - d2) * (d - d2);
            total += d * d;
        }
    return std::sqrt(misfit / total);
}

// The points equal the expected ones up to a sign of each axis.
void expectPointsUpToReflection(const std::vector<MapPoint>& points, const std::vector<MapPoint>& expected,
                                float tolerance)
{
    ASSERT_EQ(points.size(), expected.size());
    // An eigenvector's sign is arbitrary, so each axis may come out mirrored. The first point
    // decides the sign for the whole axis: if (-4, -3) is expected and (4, -3) comes, sx is -1 and
    // sy is 1. Points mirrored individually still fail. The first expected point must not lie on
    // an axis, or its sign decides nothing.
    const float sx = points[0].x * expected[0].x < 0.0f ? -1.0f : 1.0f;
    const float sy = points[0].y * expected[0].y < 0.0f ? -1.0f : 1.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(sx * points[i].x, expected[i].x, tolerance) << "point " << i;
        EXPECT_NEAR(sy * points[i].y, expected[i].y, tolerance) << "point " << i;
    }
}

float largest(const Scaled& s, int k) // k = 0: the largest eigenvalue
{
    // The values are in ascending order, so counting goes from the end. Two are kept, which limits
    // k to 0 and 1.
    return s.eigenvalues(s.eigenvalues.size() - 1 - k);
}

// The complete path through scale, including the stretch to the map, where placeByMds stops before
// it.
std::vector<MapPoint> scaled(const FeatureList& features)
{
    std::vector<MapPoint> points;
    EXPECT_TRUE(CMDSScalerEngine().scale(points, features));
    return points;
}

// ---- Features ---------------------------------------------------------------------

TEST(MapFeatures, ClassThenWeightedParameters)
{
    test::FakeSoundMapSupport fake;
    ParameterSnapshot values;
    // nextParameter(-1) gives the first map parameter and a negative answer ends the walk. The
    // values differ from index to index and none is zero, so a parameter in the wrong slot or left
    // out shows up.
    for (int i = fake.nextParameter(-1); i >= 0; i = fake.nextParameter(i))
        values.set(i, 0.001f * static_cast<float>(i + 1));
    const std::vector<float> f = presetFeatureVector(fake, 3, values);
    // 12 slots for the class and 121 for the parameters.
    ASSERT_EQ(f.size(), 133u);
    EXPECT_EQ(std::vector<float>(f.begin(), f.begin() + 12),
              (std::vector<float>{0, 0, 0, 7.0f, 0, 0, 0, 0, 0, 0, 0, 0}));
    int k = 0;
    // k counts map parameters while i is the plug-in's index. The two differ wherever the walk
    // skips an index, so the slot must come from k.
    for (int i = fake.nextParameter(-1); i >= 0; i = fake.nextParameter(i), ++k)
        EXPECT_FLOAT_EQ(f[static_cast<size_t>(12 + k)], values.get(i) * fake.parameterWeight(i) * 7.0f) << i;
    EXPECT_EQ(k, 121);
    // A class outside 0..11 gives no class entry.
    const std::vector<float> none = presetFeatureVector(fake, 12, values);
    EXPECT_EQ(std::vector<float>(none.begin(), none.begin() + 12), std::vector<float>(12, 0.0f));
}

TEST(MapFeatures, TwoPatchesDifferingOnlyInClassAreRoot98Apart)
{
    test::FakeSoundMapSupport fake;
    ParameterSnapshot values;
    values.set(12, 0.4f);
    // Both vectors share the same parameter values, so these cancel and the class slots alone
    // remain: 7 in slot 1 against 7 in slot 2 gives 7² + 7² = 98.
    FeatureList features = {presetFeatureVector(fake, 1, values), presetFeatureVector(fake, 2, values)};
    Eigen::MatrixXf d;
    ASSERT_TRUE(CBasicScalerEngine().computeDistances(d, features));
    EXPECT_FLOAT_EQ(d(0, 1), std::sqrt(98.0f));
    EXPECT_FLOAT_EQ(d(1, 0), d(0, 1));
    EXPECT_EQ(d(0, 0), 0.0f);
}

TEST(MapFeatures, TheBuilderReadsEveryPatchInIdOrder)
{
    test::FakeSoundMapSupport fake;
    // Parameter 12 depends on the id, so features can be traced to their patch: patch 2 has 0.5.
    fake.addPatches(3, [](int64_t id, int index) { return index == 12 ? 0.25f * static_cast<float>(id) : 0.0f; });
    // Five stale records for three patches: the builder has to fit the list to the library, not
    // append to it or leave a tail.
    std::vector<PresetMapEntry> entries(5);
    FeatureList features;
    std::vector<int64_t> read;
    ASSERT_TRUE(buildPresetFeatures(entries, fake, features, [&](int64_t id) {
        read.push_back(id);
        return std::optional<PatchReading>(loadAndReadPatch(fake, id));
    }));
    EXPECT_EQ(read, (std::vector<int64_t>{1, 2, 3}));
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_EQ(features.size(), 3u);
    EXPECT_EQ(entries[1].id, 2);
    EXPECT_EQ(entries[1].type, 2);
    EXPECT_STREQ(entries[1].name, "Patch 2");
    EXPECT_STREQ(entries[1].author, "Fake");
    EXPECT_EQ(entries[1].flagA, 0);
    EXPECT_EQ(entries[1].flagB, 0);
    // Parameter 12 is the 13th map parameter: weight 6.0.
    EXPECT_FLOAT_EQ(features[1][12 + 12], 0.5f * 6.0f * 7.0f);
    // The lock must be free again after a full walk, and also after the one that is broken off
    // below.
    EXPECT_EQ(fake.processLock().holders(), 0);
    EXPECT_EQ(fake.sleeper().calls, 1); // the busy counter was taken once

    // A reader that answers nothing ends the walk there.
    int reads = 0;
    // The second read gives nothing, so the result is false and one record, the first patch's,
    // remains. A caller must go by the result, since the lists may hold part of a library.
    EXPECT_FALSE(buildPresetFeatures(entries, fake, features, [&](int64_t id) -> std::optional<PatchReading> {
        if (++reads == 2)
            return std::nullopt;
        return loadAndReadPatch(fake, id);
    }));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(fake.processLock().holders(), 0);
}

// ---- Known shapes ---------------------------------------------------------------------

TEST(MapScaling, ARectangleComesBackCentred)
{
    const FeatureList rectangle = {{0, 0}, {8, 0}, {8, 6}, {0, 6}};
    const Scaled s = placeByMds(rectangle);
    // Centred, the corners lie at x = ±4 and y = ±3. An axis's eigenvalue is the sum of its
    // squared coordinates: 4 · 16 = 64 and 4 · 9 = 36.
    EXPECT_NEAR(largest(s, 0), 64.0f, 1e-3f);
    EXPECT_NEAR(largest(s, 1), 36.0f, 1e-3f);
    expectPointsUpToReflection(s.points, {{-4, -3}, {4, -3}, {4, 3}, {-4, 3}}, 1e-4f);
}

TEST(MapScaling, FourPatchesDifferingInTwoWeightedParameters)
{
    // Parameters 11 (weight 6.0) and 21 (weight 4.0), each 0 or 1: steps of
    // 42 and 28 in the features.
    test::FakeSoundMapSupport fake;
    FeatureList features;
    // In feature units the corners form a rectangle of 42 by 28, so the centred coordinates are
    // ±21 and ±14, with eigenvalues 4 · 441 = 1764 and 4 · 196 = 784.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        ParameterSnapshot values;
        values.set(11, c[0]);
        values.set(21, c[1]);
        features.push_back(presetFeatureVector(fake, 0, values));
    }
    const Scaled s = placeByMds(features);
    EXPECT_NEAR(largest(s, 0), 1764.0f, 0.02f);
    EXPECT_NEAR(largest(s, 1), 784.0f, 0.02f);
    expectPointsUpToReflection(s.points, {{-21, -14}, {21, -14}, {21, 14}, {-21, 14}}, 1e-3f);

    // The stretch treats the axes separately, so the 42 by 28 rectangle fills the square map and
    // its proportions are lost.
    std::vector<MapPoint> points = scaled(features);
    std::vector<MapPoint> expected = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
    // A reflected axis maps 0 to 1023.
    for (MapPoint& e : expected) {
        // The first patch is expected at 0. If it lies past the middle, 511.5, the axis is
        // mirrored and the expected values are turned round to match.
        if (points[0].x > 511.5f)
            e.x = 1023.0f - e.x;
        if (points[0].y > 511.5f)
            e.y = 1023.0f - e.y;
    }
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-3f) << i;
    }
}

TEST(MapScaling, ATriangleIsReproduced)
{
    // Three points always lie in a plane, so two axes hold this triangle without loss. The
    // distance checked is the hypotenuse of sides 3 and 4.
    const FeatureList triangle = {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}};
    const Scaled s = placeByMds(triangle);
    EXPECT_LT(stress1(triangle, s.points), 1e-5);
    EXPECT_NEAR(std::hypot(s.points[1].x - s.points[2].x, s.points[1].y - s.points[2].y), 5.0f, 1e-5f);
}

TEST(MapScaling, ABoxLosesItsThirdAxis)
{
    FeatureList box;
    for (float x : {0.0f, 4.0f})
        for (float y : {0.0f, 2.0f})
            for (float z : {0.0f, 1.0f})
                box.push_back({x, y, z});
    const Scaled s = placeByMds(box);
    // The eight corners lie at ±2, ±1 and ±0.5 once centred, which gives 8 · 4 = 32, 8 · 1 = 8
    // and, for the lost axis, 8 · 0.25 = 2.
    EXPECT_NEAR(largest(s, 0), 32.0f, 1e-4f);
    EXPECT_NEAR(largest(s, 1), 8.0f, 1e-4f);
    EXPECT_NEAR(s.trace - largest(s, 0) - largest(s, 1), 2.0f, 1e-4f); // the third axis, lost
    // The squared distances of the 28 pairs add up to 336. The four pairs that differ in z alone
    // fall together on the map and add 1 each to the misfit, which comes to about 4.33 with the
    // other pairs; the root of 4.33 / 336 is 0.1136.
    EXPECT_NEAR(stress1(box, s.points), 0.1136, 1e-4);
}

TEST(MapScaling, APlaneInTheFeatureSpaceKeepsItsDistances)
{
    // 200 points of a plane through 133 dimensions (two orthonormal
    // directions): the map is the plane, rotated.
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> uniform(-50.0f, 50.0f);
    std::vector<float> u(133), v(133);
    for (float& e : u)
        e = normal(random);
    for (float& e : v)
        e = normal(random);
    auto dot = [](const std::vector<float>& a, const std::vector<float>& b) {
        float s = 0.0f;
        for (size_t k = 0; k < a.size(); ++k)
            s += a[k] * b[k];
        return s;
    };
    // Gram-Schmidt: u is scaled to length 1, its share is taken out of v, and then v is scaled.
    // The order matters, as the projection uv * u is right only for a u of unit length.
    const float nu = std::sqrt(dot(u, u));
    for (float& e : u)
        e /= nu;
    const float uv = dot(u, v);
    for (size_t k = 0; k < v.size(); ++k)
        v[k] -= uv * u[k];
    const float nv = std::sqrt(dot(v, v));
    for (float& e : v)
        e /= nv;
    FeatureList plane;
    for (int i = 0; i < 200; ++i) {
        const float a = uniform(random), b = uniform(random);
        std::vector<float> f(133);
        // The offset of 3 moves the whole plane away from the origin. Distances don't change, so
        // the centring has to remove it.
        for (size_t k = 0; k < f.size(); ++k)
            f[k] = a * u[k] + b * v[k] + 3.0f;
        plane.push_back(f);
    }
    const Scaled s = placeByMds(plane);
    float maxDistance = 0.0f, maxError = 0.0f;
    for (size_t i = 0; i < plane.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const float d = distance(plane[i], plane[j]);
            const float d2 = std::hypot(s.points[i].x - s.points[j].x, s.points[i].y - s.points[j].y);
            maxDistance = std::max(maxDistance, d);
            maxError = std::max(maxError, std::fabs(d - d2));
        }
    // The bound is relative to the largest distance, because float rounding grows with the size of
    // the numbers.
    EXPECT_LT(maxError, 1e-5f * maxDistance) << maxError << " of " << maxDistance;
}

// ---- The stretch and degenerate maps -------------------------------------------------

TEST(MapScaling, BothAxesSpanTheMap)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(0.0f, 10.0f);
    FeatureList features(30, std::vector<float>(5));
    for (auto& f : features)
        for (float& e : f)
            e = uniform(random);
    const std::vector<MapPoint> points = scaled(features);
    // The limits start far outside the map, so the first point replaces them all.
    float lowX = 1e9f, highX = -1e9f, lowY = 1e9f, highY = -1e9f;
    for (const MapPoint& p : points) {
        lowX = std::min(lowX, p.x);
        highX = std::max(highX, p.x);
        lowY = std::min(lowY, p.y);
        highY = std::max(highY, p.y);
    }
    EXPECT_NEAR(lowX, 0.0f, 1e-3f);
    EXPECT_NEAR(lowY, 0.0f, 1e-3f);
    EXPECT_NEAR(highX, 1023.0f, 1e-3f);
    EXPECT_NEAR(highY, 1023.0f, 1e-3f);
}

TEST(MapScaling, DegenerateMapsGiveFinitePoints)
{
    // No patches is a success with an empty map, not a failure.
    EXPECT_TRUE(scaled({}).empty());

    const std::vector<MapPoint> one = scaled({{1, 2, 3}});
    ASSERT_EQ(one.size(), 1u);
    // A single patch has no spread to stretch, so it goes to the middle of 0..1023 on both axes.
    EXPECT_EQ(one[0].x, 511.5f);
    EXPECT_EQ(one[0].y, 511.5f);

    const std::vector<MapPoint> two = scaled({{0, 0}, {3, 4}});
    ASSERT_EQ(two.size(), 2u);
    // Either patch may be at the low end, so the test looks at the minimum and maximum. Two points
    // span one axis; the other is flat and sits at exactly 511.5.
    EXPECT_NEAR(std::min(two[0].x, two[1].x), 0.0f, 1e-3f);
    EXPECT_NEAR(std::max(two[0].x, two[1].x), 1023.0f, 1e-3f);
    EXPECT_EQ(two[0].y, 511.5f);
    EXPECT_EQ(two[1].y, 511.5f);

    const struct {
        const char* name;
        FeatureList features;
    } cases[] = {
        {"collinear", {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}}},
        {"identical", FeatureList(10, std::vector<float>{1, 2, 3})},
    };
    for (const auto& c : cases) {
        const std::vector<MapPoint> points = scaled(c.features);
        ASSERT_EQ(points.size(), c.features.size()) << c.name;
        for (const MapPoint& p : points) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name;
            EXPECT_GE(p.x, 0.0f);
            EXPECT_LE(p.x, 1023.0f);
            EXPECT_GE(p.y, 0.0f);
            EXPECT_LE(p.y, 1023.0f);
        }
    }
    // Alike patches have no spread on either axis. They share the middle, where a division by
    // their zero range would have given no finite place.
    for (const MapPoint& p : scaled(cases[1].features)) {
        EXPECT_EQ(p.x, 511.5f);
        EXPECT_EQ(p.y, 511.5f);
    }
}

TEST(MapScaling, AStopEndsTheScalingWithoutPoints)
{
    FeatureList features(20, std::vector<float>{0, 1});
    for (size_t i = 0; i < features.size(); ++i)
        features[i][0] = static_cast<float>(i);
    // 20 rows of the distances, one check after the double-centring, one
    // before the solve, then one a step of the solve.
    for (int stopAt : {1, 5, 20, 21, 22, 23}) {
        int asked = 0;
        CMDSScalerEngine engine([&] { return ++asked >= stopAt; });
        // Holds one point beforehand: its survival shows that a stopped scaling leaves the
        // caller's list at its old size.
        std::vector<MapPoint> points = {{1, 2}};
        EXPECT_FALSE(engine.scale(points, features)) << stopAt;
        // Equality also proves that the callback is not asked again once it has said stop.
        EXPECT_EQ(asked, stopAt);
        EXPECT_EQ(points.size(), 1u);
    }
}

// ---- The iterative solve ----------------------------------------------------------

// Features with a structure (a few strong directions, then noise), as a
// library's patches have: n points in 133 dimensions.
FeatureList structuredFeatures(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::vector<std::vector<float>> directions(6, std::vector<float>(133));
    for (auto& d : directions)
        for (float& e : d)
            e = normal(random);
    // The falling spreads set the strongest directions apart, which gives the matrix clear leading
    // eigenvalues above the noise.
    const float spread[6] = {9.0f, 6.0f, 3.0f, 2.0f, 1.0f, 0.5f};
    FeatureList features(static_cast<size_t>(n), std::vector<float>(133));
    for (auto& f : features) {
        for (size_t k = 0; k < directions.size(); ++k) {
            // One random amount per patch and direction, applied to all 133 elements, so patches
            // vary along shared directions and not element by element.
            const float a = spread[k] * normal(random);
            for (size_t e = 0; e < f.size(); ++e)
                f[e] += a * directions[k][e];
        }
        for (float& e : f)
            e += 0.2f * normal(random);
    }
    return features;
}

// The double-centred matrix of the features and its two top eigenpairs.
struct Decomposed {
    Eigen::MatrixXf centred, vectors;
    Eigen::VectorXf values;
};
// Returns the centred matrix with the eigenpairs, so a test can give the same matrix to a
// reference solver or solve it again.
Decomposed decomposed(const FeatureList& features)
{
    CMDSScalerEngine engine;
    Eigen::MatrixXf distances;
    Decomposed d;
    EXPECT_TRUE(engine.computeDistances(distances, features));
    engine.transform(d.centred, distances);
    EXPECT_TRUE(engine.decompose(d.vectors, d.values, d.centred));
    return d;
}

// The two eigenpairs of the iterative solve are those of a full
// decomposition: the same eigenvalues, and places within a hundredth of a
// map unit once both axes are stretched (an axis may come out mirrored).
TEST(MapScaling, TheIterativeSolveAgreesWithAFullDecomposition)
{
    // Runs from the smallest sizes, where two pairs are nearly the whole decomposition, up to 400
    // patches. n also seeds the features.
    for (int n : {3, 4, 30, 400}) {
        SCOPED_TRACE(n);
        const Decomposed d = decomposed(structuredFeatures(n, static_cast<unsigned>(n)));
        const Eigen::MatrixXf& centred = d.centred;
        const Eigen::MatrixXf& vectors = d.vectors;
        const Eigen::VectorXf& values = d.values;
        CMDSScalerEngine engine;
        ASSERT_EQ(values.size(), 2);
        ASSERT_EQ(vectors.rows(), n);
        ASSERT_EQ(vectors.cols(), 2);

        // The reference works in double so that its own rounding stays well below the tolerances.
        // Eigen returns the eigenvalues in ascending order, so the two largest are at n - 1 and n
        // - 2, matching values(1) and values(0).
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> full(centred.cast<double>());
        const Eigen::VectorXd all = full.eigenvalues();
        EXPECT_NEAR(values(1), all(n - 1), 1e-5 * all(n - 1));
        // The tolerance is taken from the largest eigenvalue for the second one too, as the
        // rounding error follows the scale of the whole matrix.
        EXPECT_NEAR(values(0), all(n - 2), 1e-5 * all(n - 1));

        std::vector<MapPoint> ours, theirs;
        engine.computeCoordinates(ours, vectors, values);
        engine.normalise(ours);
        const Eigen::VectorXf top = all.tail(2).cast<float>();
        // The last two columns, in the same order as tail(2): computeCoordinates needs vectors and
        // values paired column by column.
        const Eigen::MatrixXf topVectors = full.eigenvectors().rightCols(2).cast<float>();
        engine.computeCoordinates(theirs, topVectors, top);
        engine.normalise(theirs);
        for (float MapPoint::*axis : {&MapPoint::x, &MapPoint::y}) {
            float same = 0.0f, mirrored = 0.0f;
            for (size_t i = 0; i < ours.size(); ++i) {
                same = std::max(same, std::fabs(ours[i].*axis - theirs[i].*axis));
                // A mirrored axis turns a place v into 1023 - v. Both readings are measured over
                // the whole axis and the better one counts, separately for x and y.
                mirrored = std::max(mirrored, std::fabs(ours[i].*axis - (1023.0f - theirs[i].*axis)));
            }
            EXPECT_LT(std::min(same, mirrored), 0.01f);
        }
    }
}

// Libraries of few distinct sounds make a matrix of rank 1 or 0 (every
// patch one of two sounds, or all alike): the solve still finds the one axis
// there is, and the other comes out flat.
TEST(MapScaling, FewDistinctSoundsGiveOneAxisOrNone)
{
    FeatureList two;
    // Twenty patches have the first sound and forty the second, so there are just two distinct
    // points and one direction between them.
    for (int i = 0; i < 60; ++i)
        two.push_back(i % 3 == 0 ? std::vector<float>{1, 2, 3, 4} : std::vector<float>{4, 2, 1, 0});
    const Decomposed d = decomposed(two);
    const Eigen::VectorXf& values = d.values;
    ASSERT_EQ(values.size(), 2);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> full(d.centred.cast<double>());
    EXPECT_NEAR(values(1), full.eigenvalues()(59), 1e-5 * full.eigenvalues()(59));
    EXPECT_LT(std::fabs(values(0)), 1e-5f * values(1));
    const std::vector<MapPoint> points = scaled(two);
    for (size_t i = 0; i < points.size(); ++i) {
        // Patches 0, 1 and 2 stand for their groups: index 0 has the first sound, 1 and 2 the
        // second. Patches with the same sound must land on the same place.
        EXPECT_NEAR(points[i].x, points[i % 3].x, 1e-3f) << i;
        // The second eigenvalue is rounding noise. Stretching it would scatter alike patches over
        // the full height, so the flat axis has to be exactly 511.5.
        EXPECT_EQ(points[i].y, 511.5f) << i;
    }
    EXPECT_NEAR(std::fabs(points[0].x - points[1].x), 1023.0f, 1e-3f);
}

// The same matrix gives the same map: each eigenvector's largest element is
// positive, whatever the solver's start.
TEST(MapScaling, EachAxisHasItsLargestElementPositive)
{
    const Decomposed d = decomposed(structuredFeatures(50, 11));
    const Eigen::MatrixXf& vectors = d.vectors;
    const Eigen::VectorXf& values = d.values;
    CMDSScalerEngine engine;
    for (Eigen::Index c = 0; c < vectors.cols(); ++c) {
        Eigen::Index largestAt = 0;
        // The largest element is found by absolute value, then its sign is checked in the vector
        // itself. Since v and -v are both eigenvectors, this rule picks one of them.
        vectors.col(c).cwiseAbs().maxCoeff(&largestAt);
        EXPECT_GT(vectors(largestAt, c), 0.0f) << c;
    }
    Eigen::MatrixXf again;
    Eigen::VectorXf valuesAgain;
    ASSERT_TRUE(engine.decompose(again, valuesAgain, d.centred));
    // Compared exactly, not within a tolerance: a different engine object given the same matrix
    // must repeat each element, or the map could shift between rebuilds of an unchanged library.
    EXPECT_EQ(again, vectors);
    EXPECT_EQ(valuesAgain, values);
}

} // namespace
} // namespace vk::soundmap
