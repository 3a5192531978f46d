#pragma once
// A control that plays a movie or sound file through Qt Multimedia: it can
// keep the picture's aspect ratio inside its area (the rest painted in its
// colour as two equal bars), loop, rewind at the end, and report the end of
// play. A sound-only file paints the whole control in its colour.
//
// Times (position, duration) are milliseconds. Opening is asynchronous: the
// natural size and the duration are known once loaded() was emitted; a file
// that cannot be read reports "Error reading movie from file" through
// errorOccurred(). Without a Qt Multimedia back end the control does nothing
// and says so through multimediaNotAvailable().
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "shell/audio/movie_geometry.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace zorvo {

class MovieControl : public QWidget
{
    Q_OBJECT
public:
    explicit MovieControl(QWidget *parent = nullptr);
    ~MovieControl() override;

    QString fileName() const { return m_fileName; }
    // Closes the present movie and opens `fileName` ("" only closes). False
    // (with errorText() "Error opening movie file") when the file cannot be
    // opened for reading, or when there is no multimedia back end.
    bool setFileName(const QString &fileName);
    QString errorText() const { return m_errorText; }

    // At the end of play, go back to the beginning (on at creation).
    bool autoRewind() const { return m_autoRewind; }
    void setAutoRewind(bool on) { m_autoRewind = on; }
    // Keep the picture's aspect ratio inside the control.
    bool keepScale() const { return m_keepScale; }
    void setKeepScale(bool on);
    // At the end, start again (the end is then never reported).
    bool looping() const { return m_looping; }
    void setLooping(bool on);
    // The colour of the bars and of a control without picture (black).
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // The control takes the picture's natural size once it is loaded.
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on) { m_autoSize = on; }

    void play();
    // Stops where it is.
    void pause();
    // Stops and goes to the beginning.
    void rewind();
    // Milliseconds; 0 without a movie.
    qint64 position() const;
    void setPosition(qint64 position);
    qint64 duration() const;

    bool isLoaded() const { return m_loaded; }
    bool hasPicture() const { return m_hasPicture; }
    // Width and height of the picture (0 x 0 for sound only).
    QSize naturalSize() const { return m_natural; }
    MovieDisplayBox displayBox() const;

    // The output whose volume the player sets.
    QAudioOutput *audioOutput() const { return m_audio; }

    // Whether Qt Multimedia has a back end on this machine.
    static bool multimediaAvailable();

    QSize sizeHint() const override;

signals:
    // Play ended (not while looping).
    void stopped();
    // Looping started the movie again.
    void restarted();
    // The movie is open: size and duration are known.
    void loaded();
    // The file could not be read as a movie or sound.
    void errorOccurred(const QString &text);
    // An operation needed Qt Multimedia and it has no back end here.
    void multimediaNotAvailable();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool guard();
    void createPlayer();
    void closeMovie();
    void onStatus(int status);
    void onError(const QString &detail);
    void onFrame(const QVideoFrame &frame);
    void takeNaturalSize(QSize size);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    QString m_fileName;
    QString m_errorText;
    QColor m_color = Qt::black;
    QImage m_frame;
    QSize m_natural;
    qint64 m_lastPosition = 0;
    bool m_autoRewind = true;
    bool m_keepScale = false;
    bool m_looping = false;
    bool m_autoSize = false;
    bool m_loaded = false;
    bool m_hasPicture = false;
    bool m_atEnd = false;
    bool m_broken = false; // the player had an error
};

} // namespace zorvo
