// A library for the check that the engine holds no AVX-512 code
// (no-avx512.sh): one function for each kind of AVX-512 code that it must
// find (512-bit registers; the EVEX encoding on 256-bit registers alone; a
// mask register), and AVX2 code that it must let pass. Never linked.
#include <immintrin.h>

namespace vk::test {

[[gnu::target("avx512f")]] void addWhole(double* d, const double* a)
{
    _mm512_storeu_pd(d, _mm512_add_pd(_mm512_loadu_pd(d), _mm512_loadu_pd(a)));
}
[[gnu::target("avx512f,avx512vl")]] void absQuads(long long* d)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_abs_epi64(v));
}
[[gnu::target("avx512f,avx512vl")]] int lessMask(const long long* a, const long long* b)
{
    return _mm256_cmplt_epi64_mask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
}
[[gnu::target("avx2")]] void addQuads(double* d, const double* a)
{
    _mm256_storeu_pd(d, _mm256_add_pd(_mm256_loadu_pd(d), _mm256_loadu_pd(a)));
}

} // namespace vk::test
