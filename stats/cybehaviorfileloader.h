#pragma once

#include "stats/cybehaviorlib.h"

#include <QByteArray>
#include <QObject>

// Keeps the statistics record in the per-user statistics file: a tagged text,
// byte-shifted and written as hexadecimal. Also builds the text of an upload.
class CYBehaviorFileLoader : public QObject
{
    Q_OBJECT
public:
    CYBehaviorFileLoader() = default;

    S_Info* getInfo() const { return info; }
    const QByteArray& text() const { return lastText; }

    // How values are written: the file escapes what its own reading needs;
    // an upload carries the raw text with only the angle brackets escaped,
    // which would otherwise break the record for the server.
    enum class ValueForm { File, Upload };

    void toByteArrayXML(ValueForm form = ValueForm::File);
    static QByteArray getItemByteArray(const QString& name, const QString& value, ValueForm form = ValueForm::File);
    static void Encryption(const QByteArray& plain, QByteArray& out);
    static void Decrypt(const QByteArray& stored, QByteArray& out);
    static QString GetFielStr(const QByteArray& text, const QString& name);
    static void GetIDItemStr(const QString& block, QVector<S_Expansion>& list, quint64 revision);
    static void GetIDItemStr(const QString& block, QVector<S_InfoBehavior>& list);
    static QString escape(const QString& value);
    static QString unescape(const QString& value);
    static QString formatOnlineTime(double hours);
    // <g_HomePath>/<appName>_<os>.xml, with both names kept inside the folder.
    static QString filePath(const S_Info& record);

    // False when the file could not be replaced; the old file then stays as it was.
    bool fileWriteAll();
    void fileReadAll();

signals:
    // revision: the record revision the text was built at, handed back on acknowledgement.
    void postByteArray(QByteArray src, quint64 revision);
    void readFileFinish();
    void writeFileFinish();

public slots:
    void onPostByteArray();
    void onReadFile(S_Info* m_Info);
    void onWriteFile(S_Info* m_Info);
    // The upload built at revision was stored by the server.
    void onResetWriteFile(quint64 revision);

private:
    S_Info* info = nullptr;
    QByteArray lastText;
    // The file could be neither read nor moved aside: it stays untouched and
    // the record lives in memory only.
    bool fileInTheWay = false;
};
