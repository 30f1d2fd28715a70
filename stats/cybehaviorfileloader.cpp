/*
 * Turns the statistics record into tagged text and back, and moves that text to and from the file
 * and into uploads. A write goes through toByteArrayXML, Encryption and an atomic replace; a read
 * goes through Decrypt, then GetFielStr for single fields and GetIDItemStr for the two lists. The
 * record belongs to the caller: onReadFile or onWriteFile must have supplied it before an upload
 * or an acknowledgement has any effect. lastText holds the text last built or read, and
 * fileInTheWay, once set, stops all later writes by this object.
 */
#include "stats/cybehaviorfileloader.h"

#include "platform/files/safefiles.h"

#include <QFile>

#include <cmath>

namespace {
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QByteArray kBehaviorLine = QByteArrayLiteral("<Behavior>\r\n");

QByteArray upToFirstZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Text that is empty, not a number or outside the range of int gives 0.
int toIntOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// The parts of a block that have the shape "<tag…>value</tag…", each as
// "<suffix of the tag>" and the text after its first ">".
template<typename Append>
void forEachTaggedItem(const QString& block, const QString& tag, Append append)
{
    const QString open = QLatin1Char('<') + tag;
    const QString close = QStringLiteral("</") + tag;
    // With the tag "id", "<id3>5</id3>" splits into an empty part, skipped because it has no
    // closing tag, and "3>5</id3>", which yields "3" and "5".
    const QStringList parts = block.split(open);
    for (const QString& part : parts) {
        const int end = part.indexOf(close);
        if (end <= 0)
            continue;
        const QString item = part.left(end);
        // Only the first ">" ends the tag: an older file may hold a raw ">" in a value.
        const int gt = item.indexOf(QLatin1Char('>'));
        if (gt <= 0)
            continue;
        append(item.left(gt), CYBehaviorFileLoader::unescape(item.mid(gt + 1)));
    }
}
} // namespace

QString CYBehaviorFileLoader::escape(const QString& value)
{
    QString out = value;
    // The & goes first: done last, it would turn the "&lt;" made from "<" into "&amp;lt;".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString CYBehaviorFileLoader::unescape(const QString& value)
{
    if (!value.contains(QLatin1Char('&')))
        return value;
    QString out = value;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // The & comes last: a stored "&amp;lt;" stands for the text "&lt;" and would end up as "<" if
    // this ran first.
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// The width pads short numbers, so 2 becomes "  2" and fileReadAll has to trim it. Six significant
// digits are kept: 1234.5678 is saved as 1234.57.
QString CYBehaviorFileLoader::formatOnlineTime(double hours)
{
    // QString::asprintf formats in the C locale whatever setlocale() says.
    return QString::asprintf("%3g", hours);
}

QString CYBehaviorFileLoader::filePath(const S_Info& record)
{
    initHomePath();
    // The three-argument arg() fills all places in one pass, so a "%3" inside a name is not taken
    // for a place marker.
    return QStringLiteral("%1/%2_%3.xml")
        .arg(g_HomePath, platform::safeFileNamePart(record.appName), platform::safeFileNamePart(record.os));
}

QByteArray CYBehaviorFileLoader::getItemByteArray(const QString& name, const QString& value, ValueForm form)
{
    const QByteArray tag = name.toUtf8();
    QString written = value;
    if (form == ValueForm::File) {
        written = escape(value);
    } else {
        // The & stays as it is here: "a&b<c" is uploaded as "a&b&lt;c" but filed as
        // "a&amp;b&lt;c".
        written.replace(QLatin1Char('<'), QLatin1String("&lt;"));
        written.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    }
    return '<' + tag + '>' + written.toUtf8() + "</" + tag + '>' + kLineEnd;
}

void CYBehaviorFileLoader::toByteArrayXML(ValueForm form)
{
    const auto getItemByteArray = [form](const QString& name, const QString& value) {
        return CYBehaviorFileLoader::getItemByteArray(name, value, form);
    };
    QByteArray text;
    // The three flags stand ahead of "<Behavior>" so that onPostByteArray can cut them off an
    // upload.
    text += getItemByteArray(QStringLiteral("startpost"), QString::number(info->startpost));
    text += getItemByteArray(QStringLiteral("endpost"), QString::number(info->endpost));
    text += getItemByteArray(QStringLiteral("post"), QString::number(info->post));
    text += kBehaviorLine;
    text += getItemByteArray(QStringLiteral("uuid"), info->uuid);
    text += getItemByteArray(QStringLiteral("appName"), info->appName);
    text += getItemByteArray(QStringLiteral("version"), info->version);
    text += getItemByteArray(QStringLiteral("os"), info->os);
    text += getItemByteArray(QStringLiteral("mac"), info->mac);
    text += getItemByteArray(QStringLiteral("moblie"), info->moblie);
    text += getItemByteArray(QStringLiteral("OnlineTime"), formatOnlineTime(info->OnlineTime));
    text += "<expansion>" + kLineEnd;
    for (const S_Expansion& expansion : qAsConst(info->expansions))
        text += getItemByteArray(expansion.key, expansion.value());
    text += "</expansion>" + kLineEnd;
    text += "<SmallBehavior>" + kLineEnd;
    for (const S_InfoBehavior& behavior : qAsConst(info->behaviors))
        text += getItemByteArray(QStringLiteral("id%1").arg(behavior.id), QString::number(behavior.count));
    text += "</SmallBehavior>" + kLineEnd;
    text += "</Behavior>" + kLineEnd;
    lastText = text;
}

// Shifts each byte up by 10 and writes it as two hex digits: "<" is 60, becomes 70 and is stored
// as "46". Bytes from 246 up wrap round to 1 to 10, so the result is never 0. Byte 255 would
// become 10, which Decrypt takes as the end, but UTF-8 text never contains it.
void CYBehaviorFileLoader::Encryption(const QByteArray& plain, QByteArray& out)
{
    static const char digits[] = "0123456789abcdef";
    const QByteArray bytes = upToFirstZero(plain);
    out.clear();
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        const quint8 e = b <= 245 ? quint8(b + 10) : quint8(b - 245);
        out += digits[e >> 4];
        out += digits[e & 0x0f];
    }
}

void CYBehaviorFileLoader::Decrypt(const QByteArray& stored, QByteArray& out)
{
    const QByteArray digits = upToFirstZero(stored);
    // An odd digit at the end has no partner and is dropped.
    const int n = digits.size() / 2;
    out.clear();
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int high = hexDigit(digits.at(2 * i));
        const int low = hexDigit(digits.at(2 * i + 1));
        const int v = high < 0 || low < 0 ? 0 : high * 16 + low;
        // Reverses the shift: "46" is 70 and gives 60, while "01" is below 10 and gives 246. A
        // pair with a character that is not a hex digit counts as 0 and gives 245, so damage does
        // not stop the decoding.
        const quint8 b = quint8(v >= 10 ? v - 10 : v + 245);
        if (b == 0)
            break;
        out += char(b);
    }
}

// Returns the text between the first opening and the first closing tag of this exact name, still
// escaped. In "<post>1</post>" the value starts at 0 + 4 + 2 = 6 and the closing tag is at 7, so
// one character is taken. Without a closing tag the length is negative and the rest of the text is
// returned.
QString CYBehaviorFileLoader::GetFielStr(const QByteArray& text, const QString& name)
{
    const QString s = QString::fromUtf8(upToFirstZero(text));
    const int start = s.indexOf(QLatin1Char('<') + name + QLatin1Char('>'));
    if (start < 0)
        return QString();
    const int end = s.indexOf(QStringLiteral("</") + name + QLatin1Char('>'));
    const int from = start + name.size() + 2;
    const int length = end - from;
    return length < 0 ? s.mid(from) : s.mid(from, length);
}

void CYBehaviorFileLoader::GetIDItemStr(const QString& block, QVector<S_Expansion>& list, quint64 revision)
{
    // The split took "exp" off the key, so it is put back. Texts that were joined by commas when
    // saved come back as one part with one revision.
    forEachTaggedItem(block, QStringLiteral("exp"), [&](const QString& id, const QString& value) {
        list.append(S_Expansion(QStringLiteral("exp") + id, value, revision));
    });
}

void CYBehaviorFileLoader::GetIDItemStr(const QString& block, QVector<S_InfoBehavior>& list)
{
    forEachTaggedItem(block, QStringLiteral("id"), [&](const QString& id, const QString& count) {
        list.append({toIntOrZero(id), toIntOrZero(count)});
    });
}

bool CYBehaviorFileLoader::fileWriteAll()
{
    // Built before the check below, so text() is current even when nothing can be written.
    toByteArrayXML();
    if (fileInTheWay)
        return false;
    QByteArray stored;
    Encryption(lastText, stored);

    mkHomePath();
    // Written beside and renamed into place: a crash or a full disk never leaves
    // a half-written file that the next start would take as damaged.
    return platform::writeFileAtomically(filePath(*info), stored);
}

void CYBehaviorFileLoader::fileReadAll()
{
    const QString path = filePath(*info);
    // A FIFO, a device, a folder or an oversized file is set aside unread and
    // the record in memory written in its place.
    switch (platform::prepareFileForReading(path, platform::MaxStatisticsFileBytes)) {
    case platform::FileAtPath::Usable:
        break;
    case platform::FileAtPath::Absent:
        fileWriteAll();
        return;
    case platform::FileAtPath::InTheWay:
        fileInTheWay = true;
        return;
    }
    QByteArray stored;
    if (!platform::readRegularFile(path, platform::MaxStatisticsFileBytes, &stored))
        return;
    Decrypt(stored, lastText);

    // The device id decides whether the content is usable. An empty file, such as the one initLib
    // creates, has nothing worth keeping and is simply filled from the record in memory.
    if (GetFielStr(lastText, QStringLiteral("uuid")).isEmpty()) {
        // Nothing usable in it; keep one copy of a damaged file before replacing it.
        if (!stored.isEmpty() && !platform::setAsideDamaged(path)) {
            fileInTheWay = true;
            return;
        }
        fileWriteAll();
        return;
    }

    // Values are unescaped only after being cut out, so a "<" in a value cannot pass for a tag.
    // The field "moblie" is not read back; the record keeps the one it has.
    const auto field = [this](const char* name) { return unescape(GetFielStr(lastText, QLatin1String(name))); };
    info->startpost = toIntOrZero(field("startpost"));
    info->endpost = toIntOrZero(field("endpost"));
    info->post = toIntOrZero(field("post"));
    info->uuid = field("uuid");
    info->appName = field("appName");
    info->version = field("version");
    info->os = field("os");
    info->mac = field("mac");
    bool ok = false;
    const double hours = field("OnlineTime").trimmed().toDouble(&ok);
    info->OnlineTime = ok && std::isfinite(hours) ? hours : 0;

    QString expansions = GetFielStr(lastText, QStringLiteral("expansion"));
    // A saved list without items still holds the line end after its opening tag, so it gets here
    // and clears the list; a missing block leaves the list in memory alone.
    if (!expansions.isEmpty()) {
        info->expansions.clear();
        expansions.remove(QStringLiteral("<expansion>"));
        expansions.remove(QStringLiteral("</expansion>"));
        // The revision is raised without markChanged, which would reset the post flag just read
        // from the file.
        GetIDItemStr(expansions, info->expansions, ++info->revision);
    }
    const QString behaviors = GetFielStr(lastText, QStringLiteral("SmallBehavior"));
    if (!behaviors.isEmpty()) {
        info->behaviors.clear();
        GetIDItemStr(behaviors, info->behaviors);
    }
}

void CYBehaviorFileLoader::onWriteFile(S_Info* m_Info)
{
    info = m_Info;
    fileWriteAll();
    emit writeFileFinish();
}

void CYBehaviorFileLoader::onReadFile(S_Info* m_Info)
{
    info = m_Info;
    // The finish signal follows whatever the outcome, so the manager goes on with the record in
    // memory if nothing could be read.
    fileReadAll();
    emit readFileFinish();
}

void CYBehaviorFileLoader::onPostByteArray()
{
    if (!info)
        return;
    toByteArrayXML(ValueForm::Upload);
    // A copy is needed because fileWriteAll below rebuilds lastText in the file form.
    QByteArray text = lastText;
    const int behavior = text.indexOf("<Behavior>");
    const int post = text.indexOf("<post>");
    if (post >= 0 && behavior >= 0 && post < behavior)
        text.remove(0, behavior);
    emit postByteArray(text, info->revision);
    // The record counts as sent only once the server acknowledges it.
    fileWriteAll();
}

void CYBehaviorFileLoader::onResetWriteFile(quint64 revision)
{
    if (!info)
        return;
    // Only what that upload carried goes; texts recorded since stay for the next one.
    for (int i = info->expansions.size() - 1; i >= 0; --i) {
        // With texts added at 4 and 6, an acknowledgement for 5 drops the first and keeps the
        // second. The loop runs backwards so that a removal does not shift entries still to be
        // visited.
        if (info->expansions[i].dropUpTo(revision))
            info->expansions.remove(i);
    }
    // A higher revision means something changed after the upload was built, so post stays 0 and
    // the next start uploads again.
    if (info->revision == revision)
        info->post = 1;
    fileWriteAll();
}
