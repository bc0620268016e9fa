// SPDX-License-Identifier: GPL-3.0-or-later
// A long run (a batch, a sweep) stops at a row's end on SIGINT or SIGTERM, so that what it
// wrote is whole rows, and exits as the signal would have it (128 + its number).
#pragma once

namespace io {

// Catches SIGINT and SIGTERM from here on; a blocked read returns instead of going on.
void CatchInterrupts();
// The signal that asked the run to stop, or 0.
int Interrupted();

}  // namespace io
