#pragma once
// The one OpenGL context that the browser engine's views share.
//
// Qt makes it while the application object is constructed whenever the
// browser engine is linked in, and making it loads the whole OpenGL driver
// (with a software renderer that is the larger part of start-up). Most runs
// never show a web page, so the context is installed unmade before the
// application exists and made only when the first web view is about to be
// created.

// Before the QApplication is constructed: installs the unmade context.
namespace zorvo {

void deferSharedGlContext();

// Before the web engine is loaded: makes the context, once, or (when
// deferSharedGlContext was not called, as in tests) makes and installs one.
void makeSharedGlContext();

} // namespace zorvo
