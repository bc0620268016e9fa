// SPDX-License-Identifier: GPL-3.0-or-later
// How far the cells' shares of the current move from one point of a branch to the next, and
// how far each walk along a branch lets them: further, Newton may have jumped to another
// branch nearby instead of staying on this one.
#pragma once

#include "calc/electrothermal.h"

namespace calc::array {

// The even branch in fixed totals: its steps shrink until the shares move this little, so
// that each point is reached from one close to it even where they turn fast near a limit.
inline constexpr double kBranchMostMoved = 0.02;
// The branch of one hogging cell past the collapse, or the limit search's march along one on
// which a few cells take the current over, where the shares turn by design: a quarter
// between points still tells the next point of this branch from one of another.
inline constexpr double kFollowMostMoved = 0.25;
// The limit search's points, which close in on the limit from below and may be taken far
// apart: past half, the point is another branch's.
inline constexpr double kLimitMostMoved = 0.5;

// A cell carrying less than this fraction of the total moves no other cell's share, however
// fast its own changes: where a few cells take the current over, the others' shares fall
// by orders of magnitude at every step.
inline constexpr double kNegligibleShare = 1e-9;

// The largest relative change of a cell's share of the total from `from` to `to`, each
// against at least `floor` of the total.
double Moved(const OperatingPoint& from, const OperatingPoint& to, double floor = 0);

}  // namespace calc::array
