#pragma once

#include <QString>

namespace platform {

// The program names fonts of another desktop ("微软雅黑", "Arial"); map them to
// installed families with the same coverage and metrics.
void installFontSubstitutions();

// The family the program's texts are shown in, unless they name another.
QString programFontFamily();

// The program's fonts: the substitutions above and programFontFamily() as the
// application's font. Everything that lays the program's pages out (the
// program, its screenshot tools, the text check) starts with this, so texts
// are measured in the font they are shown in. Call after QApplication.
void setUpProgramFonts();

} // namespace platform
