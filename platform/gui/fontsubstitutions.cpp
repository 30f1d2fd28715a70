#include "platform/gui/fontsubstitutions.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace platform {

void installFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
                               {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Droid Sans Fallback")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});
}

QString programFontFamily()
{
    return QStringLiteral("微软雅黑");
}

void setUpProgramFonts()
{
    // Done first, so that the font set below already resolves through the list.
    installFontSubstitutions();
    QFont font;
    font.setFamily(programFontFamily());
    QApplication::setFont(font);
}

} // namespace platform
