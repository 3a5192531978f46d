// The formula renderer with the real mimetex: a formula that begins with "-"
// is drawn as the formula it is, never read as one of mimetex's options
// ("-e" would otherwise make mimetex write a file named "-e").
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "richtext/formula/formula_renderer.h"

using namespace zorvo;

namespace {

QByteArray formulaPictureBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the test in a folder of its own, which is also the current folder
// (where mimetex puts a file that an option names).
class FormulaArguments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FormulaRenderer::available())
            GTEST_SKIP() << "needs mimetex (scripts/install-deps.sh)";
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override
    {
        if (!previous.isEmpty())
            QDir::setCurrent(previous);
    }
    QByteArray rendered(const QString &formula, const QString &name)
    {
        const QString gif = dir.filePath(name);
        QString error;
        EXPECT_TRUE(FormulaRenderer::render(formula, gif, &error)) << formula.toStdString() << ": "
                                                                   << error.toStdString();
        return formulaPictureBytes(gif);
    }
    QTemporaryDir dir;
    QString previous;
};

TEST_F(FormulaArguments, AFormulaStartingWithAMinusIsDrawnNotReadAsAnOption)
{
    // mimetex's picture when it gets no expression at all.
    const QByteArray defaultPicture = rendered(QStringLiteral("f(x)=x^2"), QStringLiteral("default.gif"));
    ASSERT_TRUE(defaultPicture.startsWith("GIF"));
    struct Case {
        const char *formula;
        const char *braced; // the same formula in a form that cannot look like an option
    } cases[] = {
        {"-x^2", "{-x^2}"},
        {"-e", "{-e}"},
        {"-d", "{-d}"},
        {"-f", "{-f}"},
        {"-s 7", "{-s 7}"},
        {"--", "{--}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        const QByteArray picture = rendered(QString::fromUtf8(c.formula), QStringLiteral("minus.gif"));
        EXPECT_TRUE(picture.startsWith("GIF"));
        EXPECT_EQ(picture, rendered(QString::fromUtf8(c.braced), QStringLiteral("braced.gif")));
        EXPECT_NE(picture, defaultPicture);
        // Nothing but the pictures asked for was written.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                  QStringList({"braced.gif", "default.gif", "minus.gif"}));
    }
}

// A query text left in the environment (mimetex's way of being called from
// a web server) does not take the formula's place.
TEST_F(FormulaArguments, AQueryInTheEnvironmentDoesNotReplaceTheFormula)
{
    const QByteArray expected = rendered(QStringLiteral("x^2"), QStringLiteral("plain.gif"));
    qputenv("QUERY_STRING", "y^3");
    const QByteArray withQuery = rendered(QStringLiteral("x^2"), QStringLiteral("query.gif"));
    qunsetenv("QUERY_STRING");
    EXPECT_EQ(withQuery, expected);
}

} // namespace
