// Declarations on which Darwin i386 and Linux i386 disagree, for the test
// that shows the boundary check refuses them.
typedef struct Pair {
  int first, second;
} Pair;
extern "C" Pair PairOf(int first, int second);
typedef long double (*Precise)(long double value);
