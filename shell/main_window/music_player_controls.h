#pragma once
// The main window's music player on its tool bar: the play button, the
// "next" button and the volume bar drive the play list (MusicPlayList), the
// player's end of song (ccAudioFinished) and the tree's "Start MP3 PlayList
// here" (ccPlayTreeItem) arrive as commands, audio items opened from the
// tree play as one selected song, and the session keeps the song and whether
// the list was playing. The player itself is made when the session is
// restored, by the choice of Global Settings ("default audio player").
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "shell/audio/music_play_list.h"

namespace zorvo {

class AudioPlayer;
class DocumentTreeWindow;
class MainWindow;

class MusicPlayerControls : public QObject
{
    Q_OBJECT
public:
    static MusicPlayerControls *of(MainWindow *mainWindow);
    ~MusicPlayerControls() override;

    // Makes the player for a "default audio player" choice (1: the movie
    // control's player, otherwise the media player). Tests give a fake one.
    using PlayerFactory = std::function<AudioPlayer *(int choice, QObject *parent)>;

    // Joins the tool bar, the commands, the opener's audio items, the tree's
    // play list and the session keys. Without a factory the real players
    // are made.
    void install(DocumentTreeWindow *documentTree, PlayerFactory factory = {});

    // Creates the player (once) for `choice`.
    void createPlayer(int choice);
    AudioPlayer *player() const { return m_player; }
    MusicPlayList &playList() { return *m_list; }

private:
    explicit MusicPlayerControls(MainWindow *mainWindow);
    void volumeChanged(int position);

    MainWindow *m_main;
    QPointer<DocumentTreeWindow> m_tree;
    PlayerFactory m_factory;
    std::unique_ptr<MusicPlayList> m_list;
    AudioPlayer *m_player = nullptr;
};

} // namespace zorvo
