// Real media through Qt Multimedia: a spoken MP3 made by espeak-ng and lame
// and a 4:3 clip made by ffmpeg, in a temporary folder. Reading size and
// duration needs a Qt Multimedia back end; playing to the end needs an audio
// output device as well (CI starts PulseAudio with a null sink). Without
// them the tests skip and say why. Waiting is for the player's own signals,
// never for a fixed time.
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/command_bus.h"
#include "shell/audio/media_audio_player.h"
#include "shell/audio/movie_audio_player.h"
#include "shell/audio/movie_control.h"
#include "shell/audio/music_play_list.h"
#include "shell/child/child_command.h"
#include "shell/tree/document_tree_logic.h"
#include "shell/tree/tree_model.h"

using namespace zorvo;

namespace {

constexpr int LoadTimeoutMs = 20000;
// A generous bound for a one-second file to play to its end.
constexpr int PlayTimeoutMs = 30000;

// Runs a program; false when it is missing or fails.
bool run(const QString &program, const QStringList &args)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Takes every command sent to it.
class Receiver : public QObject, public ChildCommandReceiver
{
public:
    std::function<void(int code)> onCommand;
    QList<int> codes;
    void childCommand(const ChildMessage &m) override
    {
        codes << m.code;
        if (onCommand)
            onCommand(m.code);
    }
};

// Without a sound output (no audio server) both players refuse every song
// as one that nothing can play, before any back end is asked, and a play
// list over them stops at its first song.
TEST(AudioPlayersWithoutSoundOutput, RefuseEverySongAndThePlayListStopsOnce)
{
    QTemporaryDir dir;
    TreeData tree;
    TreeNode *root = tree.addChild(nullptr, QStringLiteral("songs"));
    for (const char *name : {"one.mp3", "two.mp3", "three.mp3"}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID3");
        tree.NodeData(tree.addChild(root, QString::fromLatin1(name))).TG = file;
    }
    AudioPlayer::setAudioDeviceProbe([] { return false; });
    const auto machineDevices = qScopeGuard([] { AudioPlayer::setAudioDeviceProbe({}); });
    for (int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        std::unique_ptr<AudioPlayer> player;
        if (choice == 1)
            player = std::make_unique<MovieAudioPlayer>();
        else
            player = std::make_unique<MediaAudioPlayer>();
        MusicPlayList::Hooks hooks;
        hooks.nextAudioItem = [&](int &index, QString &target) { return doctree::nextAudioItem(tree, index, target); };
        QStringList messages;
        hooks.showMessage = [&](const QString &text) { messages << text; };
        MusicPlayList list(hooks);
        list.setPlayer(player.get());
        Receiver main;
        int finished = 0;
        main.onCommand = [&](int code) {
            if (code != ccAudioFinished)
                return;
            ++finished;
            EXPECT_TRUE(player->songFailed());
            EXPECT_TRUE(player->nothingCanPlay());
            EXPECT_EQ(player->failureText(), AudioPlayer::noOutputText());
            list.audioFinished();
        };
        player->setCommandReceiver(&main);
        list.playClicked(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list.playDown(); }, LoadTimeoutMs));
        // Anything the last answer posted has arrived.
        QCoreApplication::processEvents();
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(list.musicWasPlaying);
        EXPECT_EQ(messages, QStringList{QStringLiteral("Nothing can be played.\r\n") + AudioPlayer::noOutputText()});
    }
}

class MediaPlaybackTest : public ::testing::Test
{
protected:
    static inline QTemporaryDir *s_dir = nullptr;
    static inline QString s_song, s_short, s_shortCopy, s_clip, s_damaged, s_junk, s_problem;

    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString wav = s_dir->filePath(QStringLiteral("speech.wav"));
        const QString shortWav = s_dir->filePath(QStringLiteral("short.wav"));
        s_song = s_dir->filePath(QStringLiteral("speech.mp3"));
        s_short = s_dir->filePath(QStringLiteral("short.mp3"));
        s_clip = s_dir->filePath(QStringLiteral("clip.mp4"));
        s_damaged = s_dir->filePath(QStringLiteral("damaged.mp3"));
        if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, QStringLiteral("Zorvo plays the tree's music.")})
            || !run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), shortWav, QStringLiteral("one")})
            || !run(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, s_song})
            || !run(QStringLiteral("lame"), {QStringLiteral("--quiet"), shortWav, s_short})) {
            s_problem = QStringLiteral("cannot make the test songs (needs espeak-ng and lame)");
            return;
        }
        if (!run(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=320x240:duration=1"), QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"), s_clip})) {
            s_problem = QStringLiteral("cannot make the test clip (needs ffmpeg)");
            return;
        }
        s_shortCopy = s_dir->filePath(QStringLiteral("short again.mp3"));
        QFile::copy(s_short, s_shortCopy);
        // The first few hundred bytes of a song: no whole frame of sound.
        QFile in(s_song), out(s_damaged);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(in.read(300));
        // No sound file at all.
        s_junk = s_dir->filePath(QStringLiteral("junk.mp3"));
        QFile junk(s_junk);
        if (junk.open(QIODevice::WriteOnly))
            junk.write(QByteArray(4096, 'z'));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // The reason the media tests cannot run here ("" when they can).
    static QString missingMedia()
    {
        if (!MovieControl::multimediaAvailable())
            return QStringLiteral("Qt Multimedia has no back end on this machine");
        return s_problem;
    }
    static QString missingDevice()
    {
        const QString media = missingMedia();
        if (!media.isEmpty())
            return media;
        if (!AudioPlayer::hasAudioDevice())
            return QStringLiteral("no audio output device (start PulseAudio, as CI does)");
        return QString();
    }

    // Opens a file in a control and waits until it is loaded.
    static bool load(MovieControl &m, const QString &file)
    {
        QSignalSpy loaded(&m, &MovieControl::loaded);
        QSignalSpy failed(&m, &MovieControl::errorOccurred);
        if (!m.setFileName(file))
            return false;
        return QTest::qWaitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); }, LoadTimeoutMs)
               && !loaded.isEmpty();
    }
};

TEST_F(MediaPlaybackTest, MovieControlReadsSizeAndDuration)
{
    if (const QString why = missingMedia(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    MovieControl m;
    m.resize(400, 200);
    m.setKeepScale(true);
    ASSERT_TRUE(load(m, s_clip));
    EXPECT_EQ(m.naturalSize(), QSize(320, 240));
    EXPECT_TRUE(m.hasPicture());
    EXPECT_NEAR(double(m.duration()), 1000.0, 100.0);
    EXPECT_EQ(m.displayBox().box, QRect(67, 0, 266, 200));

    // A sound-only file has no picture and fills the control.
    // (The back end tells an MP3's length only once it plays.)
    ASSERT_TRUE(load(m, s_song));
    EXPECT_FALSE(m.hasPicture());
    EXPECT_EQ(m.naturalSize(), QSize());
    EXPECT_EQ(m.displayBox().box, QRect(0, 0, 400, 200));
    EXPECT_EQ(m.grab().toImage().pixelColor(200, 100), QColor(Qt::black));

    // A missing file cannot be opened; a file that is no movie cannot be read.
    EXPECT_FALSE(m.setFileName(s_dir->filePath(QStringLiteral("none.mp4"))));
    EXPECT_EQ(m.errorText(), QStringLiteral("Error opening movie file"));
    EXPECT_TRUE(m.fileName().isEmpty());
    EXPECT_EQ(m.position(), 0);
    QSignalSpy failed(&m, &MovieControl::errorOccurred);
    const QString junk = s_dir->filePath(QStringLiteral("junk.mp4"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z'));
    f.close();
    ASSERT_TRUE(m.setFileName(junk));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, LoadTimeoutMs));
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("Error reading movie from file"));
}

TEST_F(MediaPlaybackTest, SongPlaysToItsEndAndTheMainWindowHearsOfIt)
{
    if (const QString why = missingDevice(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    for (int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        Receiver main;
        std::unique_ptr<AudioPlayer> player;
        if (choice == 1)
            player = std::make_unique<MovieAudioPlayer>();
        else
            player = std::make_unique<MediaAudioPlayer>();
        player->setCommandReceiver(&main);
        player->songFileName = s_short;
        ASSERT_TRUE(player->audioPlay());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main.codes.isEmpty(); }, PlayTimeoutMs));
        EXPECT_EQ(main.codes, QList<int>{ccAudioFinished});
        EXPECT_FALSE(player->songFailed());
        if (auto *movie = qobject_cast<MovieAudioPlayer *>(player.get())) {
            EXPECT_GT(movie->movie()->duration(), 200);
            EXPECT_EQ(movie->movie()->position(), movie->movie()->duration()); // no rewind in this player
        }

        quint16 left = 0, right = 0;
        ASSERT_TRUE(player->setWaveVolume(MusicPlayList::waveVolumeOfBar(50)));
        ASSERT_TRUE(player->getWaveVolume(left, right));
        EXPECT_EQ(left, 32768);
        EXPECT_EQ(right, 32768);
    }
}

TEST_F(MediaPlaybackTest, LoopingNeverStopsAndNoRewindStaysAtTheEnd)
{
    if (const QString why = missingDevice(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // The longer song: a round of it gets several position reports even on
    // a busy machine.
    MovieControl m;
    ASSERT_TRUE(load(m, s_song));
    QSignalSpy stopped(&m, &MovieControl::stopped);
    QSignalSpy restarted(&m, &MovieControl::restarted);
    m.setLooping(true);
    m.play();
    // One step back proves the loop; waiting for a second round only doubled the time a busy
    // machine needs to report it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.count() >= 1; }, PlayTimeoutMs));
    EXPECT_EQ(stopped.count(), 0);

    m.pause();

    MovieControl once;
    once.setAutoRewind(false);
    ASSERT_TRUE(load(once, s_short));
    QSignalSpy onceStopped(&once, &MovieControl::stopped);
    once.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !onceStopped.isEmpty(); }, PlayTimeoutMs));
    EXPECT_GT(once.duration(), 0);
    EXPECT_EQ(once.position(), once.duration());
}

TEST_F(MediaPlaybackTest, PlayListPlaysGoodSongsInTurnAndSkipsADamagedOne)
{
    if (const QString why = missingDevice(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TreeData tree;
    TreeNode *root = tree.addChild(nullptr, QStringLiteral("songs"));
    tree.NodeData(tree.addChild(root, QStringLiteral("damaged"))).TG = s_damaged;
    tree.NodeData(tree.addChild(root, QStringLiteral("short"))).TG = s_short;
    tree.NodeData(tree.addChild(root, QStringLiteral("junk"))).TG = s_junk;
    tree.NodeData(tree.addChild(root, QStringLiteral("short again"))).TG = s_shortCopy;

    for (int choice : {0, 1}) {
    SCOPED_TRACE(choice);
    std::unique_ptr<AudioPlayer> made;
    if (choice == 1)
        made = std::make_unique<MovieAudioPlayer>();
    else
        made = std::make_unique<MediaAudioPlayer>();
    AudioPlayer &player = *made;
    MusicPlayList::Hooks hooks;
    hooks.nextAudioItem = [&](int &index, QString &target) { return doctree::nextAudioItem(tree, index, target); };
    hooks.targetAt = [&](int index) {
        const TreeItemRecord *r = tree.nodeDataByIndex(index);
        return r ? r->TG : QString();
    };
    MusicPlayList list(hooks);
    list.setPlayer(&player);
    Receiver main;
    struct Ended {
        int index;
        bool failed;
    };
    std::vector<Ended> ended;
    main.onCommand = [&](int code) {
        if (code != ccAudioFinished)
            return;
        ended.push_back({list.musicIndex, player.songFailed()});
        list.audioFinished();
    };
    player.setCommandReceiver(&main);

    list.playClicked(true);
    EXPECT_EQ(list.musicIndex, 1);
    // The damaged songs end at once (failed, or with nothing to play), the
    // good ones play to their end, and the list goes on round.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() >= 6; }, PlayTimeoutMs));
    const int expected[] = {1, 2, 3, 4, 1, 2};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(ended[i].index, expected[i]) << i;
        if (expected[i] == 3) {
            EXPECT_TRUE(ended[i].failed) << "junk";
        } else if (expected[i] != 1) { // the truncated one may fail or end at once, as the back end finds it
            EXPECT_FALSE(ended[i].failed) << i;
        }
    }
    EXPECT_TRUE(list.playDown());
    EXPECT_TRUE(list.musicWasPlaying);
    list.playClicked(false);
    }
}

} // namespace
