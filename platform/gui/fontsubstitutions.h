#pragma once

namespace platform {

// The program names fonts of another desktop ("微软雅黑", "Arial"); map them to
// installed families with the same coverage and metrics.
void installFontSubstitutions();

} // namespace platform
