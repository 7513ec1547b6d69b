// What the host's accounting says at the end of a program: values still
// alive that were not at the start, locks still held, and the faults the
// host saw (a record disposed of that it never filled, an unlock too many).
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace hostrun {

// One message per finding; none when all is well.
std::vector<std::string> AccountingFindings(const hostemu::Accounting &start, const hostemu::Accounting &end,
                                            const std::vector<std::string> &faults);

}  // namespace hostrun
