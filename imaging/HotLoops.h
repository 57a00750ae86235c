#pragma once

// The pixel loops are plain C++ written so that GCC can vectorise them. On
// x86-64 the baseline instruction set cannot shuffle bytes, so loops over
// three-byte pixels stay scalar there; VELMAR_HOT_LOOP asks for a second,
// AVX2 copy of the function, chosen once at start-up when the processor has
// it. Only integer code goes into these functions, so both copies give the
// same bytes. Clang (the fuzz build) refuses clones of function templates;
// it gets the one baseline copy. A function defined with
//   VELMAR_HOT(void, Name, (int* p, int n), (p, n)) { ... }
// is VELMAR_HOT_LOOP void Name(int* p, int n) where there are clones, and
// gets its AVX2 copy on Windows too (see below); function templates keep
// VELMAR_HOT_LOOP.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__) && !defined(VELMAR_NO_CLONES)
#define VELMAR_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#define VELMAR_HOT(Result, name, parameters, arguments) VELMAR_HOT_LOOP Result name parameters
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(VELMAR_NO_CLONES)
// Windows has no ifunc, which target_clones needs. VELMAR_HOT does by hand
// what the clones do: the body is written once (always inlined), compiled
// into a baseline and an AVX2 function, and a third one picks between them
// by the processor. VELMAR_HOT_LOOP alone gives the baseline copy there.
#define VELMAR_HOT_LOOP
#define VELMAR_HOT(Result, name, parameters, arguments)                                        \
  [[gnu::always_inline]] inline Result name##Body parameters;                                \
  [[gnu::target("avx2"), gnu::noinline]] Result name##Avx2 parameters { return name##Body arguments; } \
  [[gnu::noinline]] Result name##Baseline parameters { return name##Body arguments; }         \
  inline Result name parameters {                                                            \
    return velmar::hot::HasAvx2() ? name##Avx2 arguments : name##Baseline arguments;         \
  }                                                                                          \
  [[gnu::always_inline]] inline Result name##Body parameters
#else
#define VELMAR_HOT_LOOP
#define VELMAR_HOT(Result, name, parameters, arguments) Result name parameters
#endif

// Marks row buffers that a hot loop reads and writes without overlap, so the
// vectoriser needs no run-time overlap checks.
#if defined(__GNUC__)
#define VELMAR_RESTRICT __restrict
#else
#define VELMAR_RESTRICT
#endif

// A row pointer into a lookup table, kept as it is: without this the compiler
// folds the pointer's offset into the index, which puts an addition on the
// chain of dependent table reads that sets the speed of the error diffusion.
template <class T>
inline T* KeepPointer(T* p) {
#if defined(__GNUC__)
  __asm__("" : "+r"(p));
#endif
  return p;
}

inline void Prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace velmar::hot {
// Whether the processor has AVX2, asked once: the hand-written AVX2 paths go
// by it, and VELMAR_HOT where there are no clones.
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
}  // namespace velmar::hot
#endif
