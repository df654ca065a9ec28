// How far back the filter remembers: every pixel keeps its luma samples of the last historyDepth
// calls. The stability window spans at most that many frames, so a fresh instance gives the same
// output as one that has run all along once it has been fed that many frames.
#pragma once

inline constexpr int historyDepth = 8;
