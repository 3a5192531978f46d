/*
 * Connects the tool bar's music buttons and volume bar, the document tree and the saved session to
 * one play list. The constructor builds the list with hooks through which it reaches the tree and
 * the buttons; install then joins the signals, commands and global hooks. The player comes last,
 * when the session's restoreAudio hook calls createPlayer. Until then volume changes are ignored.
 */
#include "shell/main_window/music_player_controls.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "platform/dialog_service.h"
#include "shell/audio/audio_player.h"
#include "shell/audio/media_audio_player.h"
#include "shell/audio/movie_audio_player.h"
#include "shell/child/child_command.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_part.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/opening/open_document.h"
#include "shell/tree/document_tree_window.h"

namespace zorvo {

MusicPlayerControls::MusicPlayerControls(MainWindow *mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("MusicPlayerControls"));
    MusicPlayList::Hooks hooks;
    // m_tree is empty before install and again once the tree window is destroyed; the list is then
    // told that there is no next item.
    hooks.nextAudioItem = [this](int &index, QString &target) {
        if (!m_tree) {
            target.clear();
            return false;
        }
        return m_tree->nextPlayableItem(index, target);
    };
    hooks.targetAt = [this](int index) {
        const TreeItemRecord *r = m_tree ? m_tree->nodeDataByIndex(index) : nullptr;
        return r ? r->TG : QString();
    };
    hooks.showPlayDown = [this](bool down) {
        // setChecked emits toggled but not clicked, so playClicked would not run in any case; the
        // blocker keeps toggled quiet as well.
        const QSignalBlocker block(m_main->playButton);
        m_main->playButton->setChecked(down);
    };
    hooks.setPlayHint = [this](const QString &hint) { m_main->playButton->setToolTip(hint); };
    hooks.setNextHint = [this](const QString &hint) { m_main->playNextButton->setToolTip(hint); };
    hooks.showMessage = [this](const QString &text) { DialogService::showMessage(text, m_main); };
    m_list = std::make_unique<MusicPlayList>(std::move(hooks));
}

MusicPlayerControls::~MusicPlayerControls() = default;

MusicPlayerControls *MusicPlayerControls::of(MainWindow *mainWindow)
{
    const auto make = [mainWindow] { return new MusicPlayerControls(mainWindow); };
    return mainWindowPart<MusicPlayerControls>(mainWindow, QStringLiteral("MusicPlayerControls"), make);
}

// Call it once, before the session is restored: each call adds its connections again, and a second
// one would make a single click act twice.
void MusicPlayerControls::install(DocumentTreeWindow *documentTree, PlayerFactory factory)
{
    m_tree = documentTree;
    m_factory = std::move(factory);
    connect(m_main->playButton, &QToolButton::clicked, this, [this](bool down) { m_list->playClicked(down); });
    connect(m_main->playNextButton, &QToolButton::clicked, this, [this] { m_list->nextClicked(); });
    connect(m_main->volumeSlider, &QSlider::valueChanged, this, &MusicPlayerControls::volumeChanged);
    m_main->addCommandHandler(ccAudioFinished, [this](const ChildMessage &, ChildWindow *) { m_list->audioFinished(); });
    m_main->addCommandHandler(ccPlayTreeItem,
                              [this](const ChildMessage &m, ChildWindow *) { m_list->playTreeItem(m.arg); });

    // The global hooks can outlive this object, so they hold a guarded pointer and do nothing once
    // it is gone.
    QPointer<MusicPlayerControls> self(this);
    if (documentTree)
        documentTree->setMusicPlayerProbe([self] { return self && self->m_player; });
    DocumentOpenHooks::playAudio = [self](const QString &file) {
        if (self)
            self->m_list->playSelected(file);
    };
    SessionHooks::restoreAudio = [self](int choice, int musicIndex, int, bool wasPlaying) {
        if (!self)
            return;
        // The player must exist first, as both the volume query and the list's restore need it.
        self->createPlayer(choice);
        quint16 left = 0, right = 0;
        if (self->m_player->getWaveVolume(left, right)) {
            // Without the blocker, showing the volume would run volumeChanged and write the
            // converted value back to the player.
            const QSignalBlocker block(self->m_main->volumeSlider);
            self->m_main->volumeSlider->setValue(MusicPlayList::barOfWaveVolume(left, right));
        }
        self->m_list->restore(musicIndex, wasPlaying);
    };
    SessionHooks::audioState = [self](int &musicIndex, bool &playing) {
        // The caller's values stay untouched here, so those read at the start can be saved again.
        if (!self)
            return;
        musicIndex = self->m_list->musicIndex;
        playing = self->m_list->musicWasPlaying;
    };
}

void MusicPlayerControls::createPlayer(int choice)
{
    // The first choice holds: a later call with another choice changes nothing.
    if (m_player)
        return;
    if (m_factory)
        m_player = m_factory(choice, this);
    else if (choice == 1)
        m_player = new MovieAudioPlayer(this);
    else
        m_player = new MediaAudioPlayer(this);
    // The player's commands go to the main window, whose ccAudioFinished handler from install
    // passes the end of a song to the list.
    m_player->setCommandReceiver(m_main);
    m_list->setPlayer(m_player);
}

void MusicPlayerControls::volumeChanged(int position)
{
    if (m_player)
        m_player->setWaveVolume(MusicPlayList::waveVolumeOfBar(position));
}

} // namespace zorvo
