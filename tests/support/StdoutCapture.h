#pragma once

#include <QString>
#include <QtGlobal>

// Sends the process's standard output to a temporary file until finish(), which restores it
// and returns what was written. Console lines (the system log's info) reach it as they reach
// the application's standard output. QtTest logs to standard output too: call finish() before
// any QVERIFY/QCOMPARE, or a failure message would land in the capture.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QString finish();
    // What has been written so far, while the capture goes on.
    QString peek() const;

private:
    int m_savedFd = -1;
    int m_fileFd = -1;
    QtMessageHandler m_handler = nullptr;
};
