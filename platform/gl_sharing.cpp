#include "platform/gl_sharing.h"

#include <QGuiApplication>
#include <QOpenGLContext>

// Exported by Qt GUI for the modules that share one context (the browser
// engine uses the same pair); not in Qt's public headers.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace zorvo {

namespace {
QOpenGLContext *deferredContext = nullptr;
}

void deferSharedGlContext()
{
    if (QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Never freed: it must outlive every web view, which the application
    // object's own clean-up may still be tearing down.
    deferredContext = new QOpenGLContext;
    qt_gl_set_global_share_context(deferredContext);
}

void makeSharedGlContext()
{
    if (!deferredContext) {
        // Nobody installed one before the application (tests): the engine
        // still needs a made context to share, and installs none itself
        // once the application exists.
        if (qt_gl_global_share_context() || !QGuiApplication::instance())
            return;
        auto *context = new QOpenGLContext;
        context->create();
        qt_gl_set_global_share_context(context);
        deferredContext = context;
        return;
    }
    if (deferredContext->isValid())
        return;
    if (qt_gl_global_share_context() != deferredContext)
        return;  // someone installed another context meanwhile
    // Made before the application had screens: take the present one.
    deferredContext->setScreen(QGuiApplication::primaryScreen());
    deferredContext->create();
}

} // namespace zorvo
