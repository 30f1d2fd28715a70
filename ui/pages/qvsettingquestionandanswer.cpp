#include "ui/pages/qvsettingquestionandanswer.h"

#include "core/qvoemconfig.h"

#include <QGraphicsTextItem>
#include <QRegularExpression>

namespace {

const QString questionTemplate = QStringLiteral("<font size='+3'><p style='margin:0px' align='left'><b>%0\n</b></p></font>");
const QString firstQuestionGap = QStringLiteral("<font size='-2'><p style='margin:0px' align='left'> \n</p></font>");
const QString questionGap = QStringLiteral("<font size='-2'><p style='margin:0px' align='left'>\n</p></font>");
const QString answerTemplate = QStringLiteral("<font size='+2'><p style='margin:0px' align='left'>%0\n</p></font>");
const QString entryGap = QStringLiteral("<font size='-1'><p style='margin:0px' align='left'> \n</p></font>");
const QString lastGap = QStringLiteral("<font size='-2'><p style='margin:0px' align='left'>\n\n</p></font>");

// Every %n of a text becomes the application name; the result goes into rich
// text, so it is escaped (an OEM name may hold '&' or '<').
QString fillName(const QString &text, const QString &name)
{
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QString out;
    int from = 0;
    QRegularExpressionMatchIterator it = marker.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        out += name;
        from = match.capturedEnd();
    }
    out += text.mid(from);
    return out.toHtmlEscaped();
}

} // namespace

QVSettingQuestionAndAnswer::QVSettingQuestionAndAnswer(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
    m_pTextItem = new QGraphicsTextItem(this);
    retranslateUi();
    resizeChildrenItems();
}

void QVSettingQuestionAndAnswer::retranslateUi()
{
    const QString questions[] = {
        tr("1. What platforms can I realize mutual projection by using %0?"),
        tr("2. Why the screen will constantly flicker when installing the Windows version of %0? "),
        tr("3. When using the android phone projection, why some phones can project all of the contents of the "
           "phone, but others can only project the pictures of the album?"),
        tr("4. Project by Android phone which has done the root, and open one application of the system after the "
           "successful projection , then the projection disconnected, that is why?"),
        tr("5. My cell phone is very old, resolution is lower, and sometimes the interface will show wrong when use "
           "%0, why?"),
    };
    const QString answers[] = {
        tr("%0 currently support these frequently used platforms , like Windows, MAC, Android, and only need to "
           "install the corresponding package on the platform to realize mutual projection."),
        tr("Our installation package will install a graphics card virtual drive ,which will increase the "
           "transmission efficiency of projection. And the flickering phenomenon shows according to the different "
           "hardware and system environment when installed, which belongs to the normal situation, and will not "
           "have any bad effects on the computer."),
        tr("For android phone below 5.0, your android phone need to have root access if you want to project the "
           "complete contents by it. It will automatically turn to %0 photo browsing interface when projection by "
           "the phone without root, but it can project the pictures opened by %1. For above android 5.0 system, "
           "you can project the complete contents even without root."),
        tr("The %0 projection needs to be attached to the background processing, when your phone with low "
           "configuration and small memory, the system will automatically stop some background processes and "
           "vacate the resources to the foreground application, thus the %1 will be killed by system. We "
           "recommend %2 be used above android phone with CPU1.5 G and memory 1 G."),
        tr("The minimum resolution %0 can support is 480x800, the display may appear the unreasonable situation if "
           "it less than the resolution."),
    };
    const int count = int(sizeof(questions) / sizeof(questions[0]));
    const QString name = QVOEMConfig::GetInstance()->m_AppName;

    QString html;
    for (int i = 0; i < count; ++i) {
        QString question = questionTemplate;
        html += question.replace(QStringLiteral("%0"), fillName(questions[i], name));
        html += i == 0 ? firstQuestionGap : questionGap;
        QString answer = answerTemplate;
        html += answer.replace(QStringLiteral("%0"), fillName(answers[i], name));
        if (i < count - 1)
            html += entryGap + entryGap;
        else
            html += lastGap;
    }
    m_html = html;
    m_pTextItem->setDefaultTextColor(Qt::black);
    m_pTextItem->setHtml(m_html);
}

void QVSettingQuestionAndAnswer::resizeChildrenItems()
{
    const double W = m_rect.width();
    m_pTextItem->setTextWidth(0.5 * W);
    m_pTextItem->setPos(0.25 * W, 0.05 * W);
}

void QVSettingQuestionAndAnswer::reLayoutItems()
{
    resizeChildrenItems();
    setBoundingRectHeight(int(m_pTextItem->boundingRect().height() + 300));
}

int QVSettingQuestionAndAnswer::scrollStep() const
{
    return int(0.05 * m_rect.height());
}

void QVSettingQuestionAndAnswer::doLeft(QKeyEvent *event)
{
    doUp(event);
}

void QVSettingQuestionAndAnswer::doRight(QKeyEvent *event)
{
    doDown(event);
}

// The text moves within the page: while its top is above one step, Up brings
// it down a step; while its bottom is below two steps, Down takes it up one.
void QVSettingQuestionAndAnswer::doUp(QKeyEvent *)
{
    const int s = scrollStep();
    if (s > m_pTextItem->y())
        m_pTextItem->setPos(m_pTextItem->x(), int(m_pTextItem->y() + s));
}

void QVSettingQuestionAndAnswer::doDown(QKeyEvent *)
{
    const int s = scrollStep();
    if (m_pTextItem->y() > 2 * s - m_pTextItem->boundingRect().height())
        m_pTextItem->setPos(m_pTextItem->x(), int(m_pTextItem->y() - s));
}

void QVSettingQuestionAndAnswer::doEnter(QKeyEvent *)
{
    emit QuestionAndAnswerEnd();
}
