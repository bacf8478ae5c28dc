/*
 * Points descriptor 1 at an unlinked temporary file, so output written through it, by printf or by
 * the console handler that installConsoleOutput sets up, collects there. peek() rereads the file
 * from its start while the capture goes on; finish() reinstalls the message handler kept in
 * m_handler, restores the saved descriptor and returns everything once. The destructor calls
 * finish(), so a capture left open is still undone.
 */
#include "StdoutCapture.h"

#include "platform/SystemLog.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    char path[] = "/tmp/lanterly-stdout-XXXXXX";
    m_fileFd = mkstemp(path);
    if (m_fileFd < 0)
        return;
    unlink(path);
    m_savedFd = dup(STDOUT_FILENO);
    dup2(m_fileFd, STDOUT_FILENO);
    m_handler = installConsoleOutput();
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

QString StdoutCapture::peek() const
{
    if (m_fileFd < 0)
        return {};
    std::fflush(stdout);
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    off_t offset = 0;
    // pread leaves the file offset alone: descriptor 1 shares it with m_fileFd, and moving it
    // would make later output overwrite what was already captured.
    while ((n = pread(m_fileFd, buffer, sizeof buffer, offset)) > 0) {
        out.append(buffer, n);
        offset += n;
    }
    return QString::fromUtf8(out);
}

QString StdoutCapture::finish()
{
    if (m_fileFd < 0)
        return {};
    qInstallMessageHandler(m_handler);
    std::fflush(stdout);
    if (m_savedFd >= 0) {
        dup2(m_savedFd, STDOUT_FILENO);
        close(m_savedFd);
        m_savedFd = -1;
    }
    QByteArray out;
    if (lseek(m_fileFd, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_fileFd, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
    }
    close(m_fileFd);
    m_fileFd = -1;
    return QString::fromUtf8(out);
}
