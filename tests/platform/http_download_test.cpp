// A download into a file on a full disk, a read-only file system, a refused
// permission, a write cut short or a failed sync: the file that was there
// keeps its bytes, no temporary file stays, and the error names the file and
// the system's reason.
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/http_download.h"
#include "tests/common/test_http_server.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

using namespace zorvo;

TEST(HttpDownloadToFile, AFailedWriteKeepsTheOldFileAndSaysWhichAndWhy)
{
    testsupport::TestHttpServer server;
    // Big enough to be written in more than one piece.
    QByteArray body(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i % 251);
    server.set("/update.zip", {200, body});
    QTemporaryDir dir;
    const QString path = dir.filePath("update.zip");
    for (const NamedWriteFault &fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        ASSERT_TRUE(testsupport::writeAll(path, "the previous download"));
        HttpGetResult r;
        {
            ScopedWriteFault injected(path, fault.fault);
            r = httpGetToFile(server.url("/update.zip"), 300, path);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "Could not write " + path + ": " + QString::fromLatin1(fault.reason));
        EXPECT_EQ(testsupport::readAll(path), "the previous download");
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
    }
    const HttpGetResult r = httpGetToFile(server.url("/update.zip"), 300, path);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(testsupport::readAll(path) == body);
}
