#pragma once
// The lines one logging category of the program writes at one level (off by
// default), caught for as long as this object lives; everything else goes to
// the handler that was there before.

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class CategoryLog
{
public:
    // category as the program names it ("quorvel.srvctrl"); type QtInfoMsg or QtWarningMsg.
    CategoryLog(const char *category, QtMsgType type)
    {
        s_category = category;
        s_type = type;
        s_lines = &lines;
        const char *level = type == QtInfoMsg ? "info" : type == QtWarningMsg ? "warning" : "debug";
        QLoggingCategory::setFilterRules(QStringLiteral("%1.%2=true").arg(QLatin1String(category), QLatin1String(level)));
        s_previous = qInstallMessageHandler(&CategoryLog::handler);
    }
    ~CategoryLog()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
        s_lines = nullptr;
    }
    CategoryLog(const CategoryLog &) = delete;
    CategoryLog &operator=(const CategoryLog &) = delete;

    QStringList lines;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == s_type && s_lines && s_category == context.category)
            s_lines->append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QByteArray s_category;
    static inline QtMsgType s_type = QtInfoMsg;
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};
