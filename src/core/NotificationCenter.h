#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The process's own notification centre: named notifications with a user-info map, delivered
// synchronously on the posting thread to whoever listens to posted().
class NotificationCenter final : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter &defaultCenter();
    void post(const QString &name, const QVariantMap &userInfo = {})
    {
        emit posted(name, userInfo);
    }

signals:
    void posted(const QString &name, const QVariantMap &userInfo);
};

inline const QString kWindowResizePlease = QStringLiteral("windowResizePlease");
