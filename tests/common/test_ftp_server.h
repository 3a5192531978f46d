#pragma once
// A local FTP server for upload tests: pyftpdlib on 127.0.0.1 and a free
// port, serving one folder to one user. It ends with the object.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

class TestFtpServer
{
public:
    ~TestFtpServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // Serves `root` to `user` with `password`; the port, or 0 when
    // python3-pyftpdlib could not start.
    int start(const QString &root, const QString &user, const QString &password)
    {
        const QString code = "import os, sys\n"
                             "from pyftpdlib.authorizers import DummyAuthorizer\n"
                             "from pyftpdlib.handlers import FTPHandler\n"
                             "from pyftpdlib.servers import FTPServer\n"
                             "a = DummyAuthorizer()\n"
                             "a.add_user(sys.argv[2], os.environ['TEST_FTP_PASSWORD'], sys.argv[1], perm='elradfmwMT')\n"
                             "FTPHandler.authorizer = a\n"
                             "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
                             "print(s.address[1], flush=True)\n"
                             "s.serve_forever()\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TEST_FTP_PASSWORD", password);
        m_server.setProcessEnvironment(env);
        m_server.start("/usr/bin/python3", {"-c", code, root, user});
        if (!m_server.waitForStarted(10000) || !m_server.waitForReadyRead(20000))
            return 0;
        return m_server.readLine().trimmed().toInt();
    }

    // An lftp script that sends the folder "site" beside it to the server's
    // root as user "zorvo", the password taken from the environment.
    static QByteArray mirrorScript(int port)
    {
        return QStringLiteral("set ftp:ssl-allow no\n"
                              "set net:max-retries 1\n"
                              "set net:timeout 20\n"
                              "open --env-password -u zorvo -p %1 127.0.0.1\n"
                              "mirror -R site /\n"
                              "bye\n")
            .arg(port)
            .toUtf8();
    }

private:
    QProcess m_server;
};

} // namespace testsupport
