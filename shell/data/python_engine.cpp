// Python.h must come first: it sets feature macros the system headers read.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "shell/data/python_engine.h"

#include <QVariantList>
#include <QVariantMap>
#include <cfenv>
#include <cstring>
#include <vector>

namespace zorvo {

namespace {

// One interpreter per process; every engine object talks to it.
bool s_started = false;
// Stays set after a failed start, so later engines report the stored s_startError instead of
// trying again.
bool s_failed = false;
QString s_startError;
QString s_homeForTesting;
// Pointers are not owned. An engine enters when it first starts or finds Python started, and its
// destructor takes it out, so the last entry is a living object.
std::vector<PythonEngine *> s_engines; // output goes to the newest one

PythonEngine *currentEngine()
{
    return s_engines.empty() ? nullptr : s_engines.back();
}

// Python calls this as write(text, is_error). The "s#" format passes a length, so text with
// embedded zero bytes arrives whole, and the flag after the bar may be left out. A null return
// leaves the argument error pending for the script; with no engine registered the text is dropped
// and the call still succeeds.
PyObject *zorvoIoWrite(PyObject *, PyObject *args)
{
    const char *text = nullptr;
    Py_ssize_t length = 0;
    int isError = 0;
    if (!PyArg_ParseTuple(args, "s#|p", &text, &length, &isError))
        return nullptr;
    if (PythonEngine *e = currentEngine())
        e->writeOutput(QString::fromUtf8(text, length), isError != 0);
    Py_RETURN_NONE;
}

PyMethodDef zorvoIoMethods[] = {
    {"write", zorvoIoWrite, METH_VARARGS, "Hands interpreter output to the program."},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 says that the module keeps its state in globals and does not support several
// interpreters.
PyModuleDef zorvoIoModule = {PyModuleDef_HEAD_INIT, "_zorvo_io", nullptr, -1, zorvoIoMethods,
                             nullptr, nullptr, nullptr, nullptr};
PyModuleDef zorvoModule = {PyModuleDef_HEAD_INIT, "Zorvo", "Variables shared with Zorvo.", -1,
                           nullptr, nullptr, nullptr, nullptr, nullptr};

PyObject *initZorvoIo() { return PyModule_Create(&zorvoIoModule); }
PyObject *initZorvo() { return PyModule_Create(&zorvoModule); }

// Replaces both standard streams with objects whose write ends in zorvoIoWrite, the error stream
// marked by its flag. write returns the text length as Python file objects do. The helper class is
// deleted afterwards because this code runs in __main__, where scripts would otherwise see its
// name.
const char *kBootstrap =
    "import sys, _zorvo_io\n"
    "class _ZorvoOutput:\n"
    "    def __init__(self, is_error):\n"
    "        self._is_error = is_error\n"
    "    def write(self, text):\n"
    "        _zorvo_io.write(str(text), self._is_error)\n"
    "        return len(text)\n"
    "    def flush(self):\n"
    "        pass\n"
    "    def isatty(self):\n"
    "        return False\n"
    "sys.stdout = _ZorvoOutput(False)\n"
    "sys.stderr = _ZorvoOutput(True)\n"
    "del _ZorvoOutput\n";

// Gives str(o) for any object. A failing conversion yields an empty string and its exception is
// cleared, so callers can use this while building error messages.
QString pyString(PyObject *o)
{
    if (!o)
        return {};
    PyObject *s = PyObject_Str(o);
    if (!s) {
        PyErr_Clear();
        return {};
    }
    const char *utf8 = PyUnicode_AsUTF8(s);
    QString result = utf8 ? QString::fromUtf8(utf8) : QString();
    if (!utf8)
        PyErr_Clear();
    Py_DECREF(s);
    return result;
}

// Returns a new reference, or null with a Python exception set, so callers must release the one
// and report the other. Lists and maps recurse with depth + 1, and the limit turns very deep
// nesting into a ValueError before the C++ stack runs out.
PyObject *toPython(const QVariant &v, int depth = 0)
{
    if (depth > 100) {
        PyErr_SetString(PyExc_ValueError, "value nested too deeply");
        return nullptr;
    }
    // A typed but null variant becomes None, except for a string, which goes on to become an empty
    // str.
    if (!v.isValid() || (v.isNull() && v.typeId() != QMetaType::QString))
        Py_RETURN_NONE;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return PyBool_FromLong(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return PyLong_FromLongLong(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return PyLong_FromUnsignedLongLong(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return PyFloat_FromDouble(v.toDouble());
    case QMetaType::QString: {
        const QByteArray u = v.toString().toUtf8();
        return PyUnicode_FromStringAndSize(u.constData(), u.size());
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return PyBytes_FromStringAndSize(b.constData(), b.size());
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        // A new list has empty slots that must be filled before scripts see it. When an item
        // fails, releasing the list also releases the items already placed.
        PyObject *l = PyList_New(list.size());
        if (!l)
            return nullptr;
        for (qsizetype i = 0; i < list.size(); ++i) {
            PyObject *item = toPython(list[i], depth + 1);
            if (!item) {
                Py_DECREF(l);
                return nullptr;
            }
            PyList_SET_ITEM(l, i, item); // steals the reference
        }
        return l;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        PyObject *d = PyDict_New();
        if (!d)
            return nullptr;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            PyObject *item = toPython(it.value(), depth + 1);
            if (!item || PyDict_SetItemString(d, it.key().toUtf8().constData(), item) != 0) {
                Py_XDECREF(item);
                Py_DECREF(d);
                return nullptr;
            }
            // Unlike the list macro above, the dictionary takes its own reference, so ours must be
            // released here.
            Py_DECREF(item);
        }
        return d;
    }
    default:
        break;
    }
    // Types without a case above go over as floats if Qt can convert them to double; the rest
    // raise a TypeError that names the type.
    if (v.canConvert<double>() && v.typeId() != QMetaType::QVariantHash)
        return PyFloat_FromDouble(v.toDouble());
    PyErr_Format(PyExc_TypeError, "cannot hand a value of type %s to Python", v.typeName());
    return nullptr;
}

// Borrows the object and leaves its reference count as it was. An invalid variant means null
// input, too deep nesting or unreadable text, while None becomes a valid variant holding a null
// pointer, so the two can be told apart.
QVariant fromPython(PyObject *o, int depth = 0)
{
    if (!o || depth > 100)
        return {};
    if (o == Py_None)
        return QVariant::fromValue(nullptr);
    // Must come before the integer test, because Python's bool is a subclass of int and True would
    // otherwise arrive as the number 1.
    if (PyBool_Check(o))
        return QVariant(o == Py_True);
    if (PyLong_Check(o)) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow == 0)
            return QVariant(qlonglong(n));
        // Integers outside the signed 64-bit range fall back to double and lose digits: 2**70
        // arrives as about 1.18e21.
        const double d = PyLong_AsDouble(o);
        PyErr_Clear();
        return QVariant(d);
    }
    if (PyFloat_Check(o))
        return QVariant(PyFloat_AsDouble(o));
    if (PyUnicode_Check(o)) {
        Py_ssize_t size = 0;
        const char *u = PyUnicode_AsUTF8AndSize(o, &size);
        if (!u) {
            PyErr_Clear();
            return {};
        }
        return QVariant(QString::fromUtf8(u, size));
    }
    if (PyBytes_Check(o))
        return QVariant(QByteArray(PyBytes_AS_STRING(o), PyBytes_GET_SIZE(o)));
    // Tuples arrive as lists too, so a tuple sent back to Python returns as a list.
    if (PyList_Check(o) || PyTuple_Check(o)) {
        QVariantList list;
        const Py_ssize_t n = PySequence_Size(o);
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject *item = PySequence_GetItem(o, i);
            list.append(fromPython(item, depth + 1));
            Py_XDECREF(item);
        }
        return list;
    }
    if (PyDict_Check(o)) {
        QVariantMap map;
        PyObject *key = nullptr, *value = nullptr;
        Py_ssize_t pos = 0;
        // PyDict_Next lends its references, so nothing is released here. Keys become strings,
        // hence 1 and "1" share one entry and the later value wins; the map also sorts by key, so
        // insertion order is lost.
        while (PyDict_Next(o, &pos, &key, &value))
            map.insert(pyString(key), fromPython(value, depth + 1));
        return map;
    }
    // Arrays and array scalars know how to become plain values.
    if (PyObject_HasAttrString(o, "tolist")) {
        PyObject *plain = PyObject_CallMethod(o, "tolist", nullptr);
        if (plain) {
            // A 2 x 2 array gives nested lists and so a list of two lists. An object that returns
            // itself is turned into text, because recursing on it would only repeat the same call.
            QVariant v = plain == o ? QVariant(pyString(o)) : fromPython(plain, depth + 1);
            Py_DECREF(plain);
            return v;
        }
        PyErr_Clear();
    }
    // Catches number-like objects such as Decimal or Fraction. What cannot become a float ends as
    // its str() text below.
    if (PyObject *f = PyNumber_Float(o)) {
        const double d = PyFloat_AsDouble(f);
        Py_DECREF(f);
        return QVariant(d);
    }
    PyErr_Clear();
    return QVariant(pyString(o));
}

// "NameError: name 'y' is not defined" for the pending exception; the
// exception stays pending.
QString describePendingError()
{
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    // Fetching takes the exception out of the interpreter, so the Python calls below run without
    // one pending. Normalizing makes the value a real exception object, whose str() is the
    // message. PyErr_Restore then takes the three references back, so they are not released here.
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    QString name;
    if (type) {
        if (PyObject *n = PyObject_GetAttrString(type, "__name__")) {
            name = pyString(n);
            Py_DECREF(n);
        } else {
            PyErr_Clear();
        }
    }
    const QString message = pyString(value);
    PyErr_Restore(type, value, tb);
    return message.isEmpty() ? name : name + QStringLiteral(": ") + message;
}

} // namespace

// Leaves the engine list first, so output can no longer reach this object. The references are
// released only while an interpreter exists, and the interpreter itself keeps running because
// other engines share it.
PythonEngine::~PythonEngine()
{
    std::erase(s_engines, this);
    if (Py_IsInitialized()) {
        Py_XDECREF(m_globals);
        Py_XDECREF(m_module);
    }
}

namespace {
// Python code may change the floating-point modes (rounding, exception
// masks); the program's own arithmetic gets its environment back afterwards.
struct FloatEnvironmentGuard {
    // Saved on construction and restored when the scope ends, so early returns in the callers are
    // covered as well.
    std::fenv_t saved;
    FloatEnvironmentGuard() { std::fegetenv(&saved); }
    ~FloatEnvironmentGuard() { std::fesetenv(&saved); }
};

// While a private engine runs, "import Zorvo" finds its own module.
struct ModuleSwap {
    PyObject *previous = nullptr;
    bool active = false;
    explicit ModuleSwap(PyObject *module)
    {
        if (!module)
            return;
        PyObject *modules = PyImport_GetModuleDict(); // borrowed
        previous = PyDict_GetItemString(modules, "Zorvo"); // borrowed
        // The dictionary's reference goes away when its entry is replaced, so the old module needs
        // one of our own to survive until the destructor puts it back.
        Py_XINCREF(previous);
        active = PyDict_SetItemString(modules, "Zorvo", module) == 0;
        if (!active)
            PyErr_Clear();
    }
    ~ModuleSwap()
    {
        // Restores the earlier module, or removes the entry if there was none. With a null module
        // the constructor changed nothing and this is skipped.
        if (active) {
            PyObject *modules = PyImport_GetModuleDict();
            if (previous)
                PyDict_SetItemString(modules, "Zorvo", previous);
            else
                PyDict_DelItemString(modules, "Zorvo");
        }
        Py_XDECREF(previous);
    }
};
} // namespace

// Gives this engine its own globals and its own Zorvo module; without this call its code runs in
// the shared __main__. Calling it again changes nothing. The members are set after all steps have
// worked, so a failure leaves the engine in the shared namespace.
bool PythonEngine::usePrivateNamespace()
{
    if (m_globals)
        return true;
    if (!ensureStarted())
        return false;
    PyObject *globals = PyDict_New();
    PyObject *builtins = PyImport_ImportModule("builtins");
    PyObject *module = PyModule_New("Zorvo");
    PyObject *name = PyUnicode_FromString("__main__");
    // With __name__ set to "__main__", a script's usual main guard is true here as well.
    const bool ok = globals && builtins && module && name
                    && PyDict_SetItemString(globals, "__builtins__", builtins) == 0
                    && PyDict_SetItemString(globals, "__name__", name) == 0;
    Py_XDECREF(builtins);
    Py_XDECREF(name);
    if (!ok) {
        m_error = describePendingError();
        PyErr_Clear();
        Py_XDECREF(globals);
        Py_XDECREF(module);
        return false;
    }
    // Both references now belong to the engine and are released in its destructor.
    m_globals = globals;
    m_module = module;
    return true;
}

// Read while the interpreter is being started, so it must be set before the first engine starts
// and has no effect later.
void PythonEngine::setPythonHomeForTesting(const QString &home)
{
    s_homeForTesting = home;
}

// Registers the engine before anything else, so that output produced during the start already has
// a receiver. After that the outcome is shared: a running interpreter is reused, an earlier
// failure is repeated from s_startError, and otherwise the start is tried once.
bool PythonEngine::initialize()
{
    if (!m_registered) {
        s_engines.push_back(this);
        m_registered = true;
    }
    if (s_started)
        return true;
    if (s_failed) {
        m_error = s_startError;
        return false;
    }

    // A failed start is reported, never retried: the runtime cannot be set
    // up twice in one process.
    auto fail = [this](const QString &why) {
        s_failed = true;
        s_startError = QStringLiteral("The embedded Python engine could not be started: ") + why;
        m_error = s_startError;
        return false;
    };

    if (!Py_IsInitialized()) {
        // Built-in modules must be entered before the interpreter is initialized; afterwards
        // "import Zorvo" and "import _zorvo_io" find them without any file on disk.
        if (PyImport_AppendInittab("_zorvo_io", initZorvoIo) != 0
            || PyImport_AppendInittab("Zorvo", initZorvo) != 0)
            return fail(QStringLiteral("the program's modules could not be registered"));

        PyConfig config;
        PyConfig_InitPythonConfig(&config);
        config.install_signal_handlers = 0; // Ctrl+C and friends stay the program's
        config.parse_argv = 0;
        PyStatus status = PyStatus_Ok();
        if (!s_homeForTesting.isEmpty()) {
            const std::wstring home = s_homeForTesting.toStdWString();
            status = PyConfig_SetString(&config, &config.home, home.c_str());
        }
        if (!PyStatus_Exception(status))
            status = Py_InitializeFromConfig(&config);
        // Frees the strings held by the configuration, whether the start worked or not.
        PyConfig_Clear(&config);
        if (PyStatus_Exception(status)) {
            QString why = QString::fromUtf8(status.err_msg ? status.err_msg : "unknown error");
            if (status.func)
                why += QStringLiteral(" (") + QString::fromUtf8(status.func) + QLatin1Char(')');
            return fail(why);
        }
    }

    if (PyRun_SimpleString(kBootstrap) != 0)
        return fail(QStringLiteral("its output could not be redirected"));
    // Set only after the streams are redirected, so a started engine is one whose output reaches
    // the program.
    s_started = true;
    return true;
}

// The first call starts the interpreter as a side effect. A failure is kept in m_error but, unlike
// in ensureStarted, not written to the output.
bool PythonEngine::isAvailable()
{
    return s_started || initialize();
}

// The gate at the head of the calls that need Python. It also registers an engine made after
// another one had started the interpreter. A failed start is written straight to this engine's
// output, since Python's own streams cannot carry it.
bool PythonEngine::ensureStarted()
{
    if (s_started) {
        if (!m_registered) {
            s_engines.push_back(this);
            m_registered = true;
        }
        return true;
    }
    if (initialize())
        return true;
    writeOutput(m_error + QLatin1Char('\n'), true);
    return false;
}

void PythonEngine::writeOutput(const QString &text, bool isError)
{
    if (m_output)
        m_output(text, isError);
}

// Runs the code in the private globals if there are any, else in __main__. A false return comes
// with the reason in m_error, and unless the start or the lookup of __main__ failed, with the
// error in the output too.
bool PythonEngine::run(const QString &code, int startToken)
{
    if (!ensureStarted())
        return false;
    m_error.clear();

    QString text = code;
    // Pairs are replaced first; the other order would turn each "\r\n" into two line ends.
    // "a\r\nb\rc" becomes three lines, and the added last newline closes a block in
    // single-statement mode.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');

    // The newest engine receives the output while it runs.
    std::erase(s_engines, this);
    s_engines.push_back(this);

    FloatEnvironmentGuard floatEnvironment;
    ModuleSwap swap(m_module);
    PyObject *globals = m_globals;
    if (!globals) {
        PyObject *main = PyImport_AddModule("__main__"); // borrowed
        if (!main) {
            m_error = describePendingError();
            PyErr_Clear();
            return false;
        }
        globals = PyModule_GetDict(main); // borrowed
    }
    // One dictionary serves as globals and locals, so names assigned at the top level are visible
    // inside functions and remain for the next run.
    PyObject *result = PyRun_StringFlags(text.toUtf8().constData(), startToken, globals, globals, nullptr);
    if (result) {
        Py_DECREF(result);
        return true;
    }
    // Taken before the exception is printed or cleared. The description leaves it pending, which
    // the test and PyErr_Print below depend on.
    m_error = describePendingError();
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
        // PyErr_Print would end the whole program on SystemExit.
        PyErr_Clear();
        writeOutput(m_error + QLatin1Char('\n'), true);
    } else {
        PyErr_Print(); // the traceback goes to our stderr object
    }
    return false;
}

bool PythonEngine::execText(const QString &text)
{
    return run(text, Py_file_input);
}

// Single-statement mode echoes the value of an expression: "1 + 2" writes 3 to the output, while
// execText would write nothing.
bool PythonEngine::execStatement(const QString &line)
{
    return run(line, Py_single_input);
}

namespace {
// Returns a new reference to whatever sys.modules holds under this name, or null with the
// exception cleared.
PyObject *zorvoModuleObject()
{
    PyObject *m = PyImport_ImportModule("Zorvo"); // new reference
    if (!m)
        PyErr_Clear();
    return m;
}

// Returns a new reference. A missing numpy is an ordinary failure told through error, so the
// engine works without it until arrays are exchanged.
PyObject *numpyModule(QString &error)
{
    PyObject *np = PyImport_ImportModule("numpy"); // new reference
    if (!np) {
        error = QStringLiteral("numpy is not available: ") + describePendingError();
        PyErr_Clear();
    }
    return np;
}

// Converting and assigning can both fail, and either leaves an exception that is turned into the
// error text. The target takes its own reference, so v is released on both paths.
bool setAttr(PyObject *target, const QString &name, const QVariant &value, QString &error)
{
    PyObject *v = toPython(value);
    if (!v || PyObject_SetAttrString(target, name.toUtf8().constData(), v) != 0) {
        error = describePendingError();
        PyErr_Clear();
        Py_XDECREF(v);
        return false;
    }
    Py_DECREF(v);
    return true;
}

// A missing attribute gives an invalid variant and no error text. The last clear drops what the
// conversion may have left pending, so it cannot surface in a later call.
QVariant getAttr(PyObject *target, const QString &name)
{
    PyObject *v = PyObject_GetAttrString(target, name.toUtf8().constData());
    if (!v) {
        PyErr_Clear();
        return {};
    }
    QVariant result = fromPython(v);
    Py_DECREF(v);
    PyErr_Clear();
    return result;
}
} // namespace

// Both branches return a new reference, so callers release it alike. The private module stands in
// sys.modules only during run(), so outside it an import would find the shared one.
PyObject *PythonEngine::moduleObject()
{
    if (m_module) {
        Py_INCREF(m_module);
        return m_module;
    }
    return zorvoModuleObject();
}

// Takes the values row by row: with 2 rows and 3 columns, 48 bytes become a flat array of 6, then
// [[v0, v1, v2], [v3, v4, v5]]. The byte array copies them, so the caller may free its buffer
// afterwards, and being mutable it gives scripts an array they can write to.
bool PythonEngine::setModuleArray(const QString &name, const double *values, int rows, int columns)
{
    if (!ensureStarted())
        return false;
    if (rows < 1 || columns < 1) {
        m_error = QStringLiteral("An array needs at least one row and one column");
        return false;
    }
    FloatEnvironmentGuard floatEnvironment;
    PyObject *np = numpyModule(m_error);
    if (!np)
        return false;
    // Widened before multiplying, so large dimensions do not overflow int.
    const Py_ssize_t bytes = Py_ssize_t(rows) * columns * Py_ssize_t(sizeof(double));
    PyObject *buffer = PyByteArray_FromStringAndSize(reinterpret_cast<const char *>(values), bytes);
    // A step runs only if the one before it worked. The finished array keeps the buffer alive
    // through its base, so our references can be released at the end.
    PyObject *flat = buffer ? PyObject_CallMethod(np, "frombuffer", "Os", buffer, "float64") : nullptr;
    PyObject *array = flat ? PyObject_CallMethod(flat, "reshape", "ii", rows, columns) : nullptr;
    PyObject *m = array ? moduleObject() : nullptr;
    const bool ok = m && PyObject_SetAttrString(m, name.toUtf8().constData(), array) == 0;
    if (!ok) {
        m_error = m ? describePendingError() : QStringLiteral("The module Zorvo is not available");
        PyErr_Clear();
    }
    Py_XDECREF(m);
    Py_XDECREF(array);
    Py_XDECREF(flat);
    Py_XDECREF(buffer);
    Py_DECREF(np);
    return ok;
}

// Copies a numpy array into values, which must have room for rows * columns doubles. The shape
// must match exactly, and values stays untouched unless the checks pass. Error texts state what
// was expected and then what was found.
bool PythonEngine::moduleArray(const QString &name, double *values, int rows, int columns)
{
    if (!ensureStarted())
        return false;
    FloatEnvironmentGuard floatEnvironment;
    PyObject *np = numpyModule(m_error);
    if (!np)
        return false;
    PyObject *m = moduleObject();
    PyObject *value = m ? PyObject_GetAttrString(m, name.toUtf8().constData()) : nullptr;
    PyErr_Clear();
    PyObject *ndarray = PyObject_GetAttrString(np, "ndarray");
    PyErr_Clear();
    // These start as null and are filled inside the conditions below. The chain stops at the first
    // failed test, and the common cleanup releases just what was fetched.
    PyObject *shape = nullptr, *dtype = nullptr, *kind = nullptr, *plain = nullptr;
    bool ok = false;
    const QString expected = QStringLiteral("%1 must be a numpy array of %2 x %3 real numbers")
                                 .arg(name)
                                 .arg(rows)
                                 .arg(columns);
    if (!value) {
        m_error = expected + QStringLiteral("; Zorvo has no %1").arg(name);
    } else if (!ndarray || PyObject_IsInstance(value, ndarray) != 1) {
        m_error = expected + QStringLiteral("; it is a %1").arg(QString::fromUtf8(Py_TYPE(value)->tp_name));
    } else if (!(shape = PyObject_GetAttrString(value, "shape")) || !PyTuple_Check(shape) || PyTuple_Size(shape) != 2
               || PyLong_AsLong(PyTuple_GetItem(shape, 0)) != rows || PyLong_AsLong(PyTuple_GetItem(shape, 1)) != columns) {
        m_error = expected + QStringLiteral("; its shape is %1").arg(pyString(shape));
    } else if (!(dtype = PyObject_GetAttrString(value, "dtype")) || !(kind = PyObject_GetAttrString(dtype, "kind"))
               || !QStringLiteral("biuf").contains(pyString(kind)) || pyString(kind).size() != 1) {
        // Element kinds b, i, u and f (booleans, integers and floats) pass; complex numbers, text
        // and objects end here. The size test is needed because an empty kind string would count
        // as contained.
        m_error = expected + QStringLiteral("; it holds %1").arg(pyString(dtype));
    } else if (!(plain = PyObject_CallMethod(np, "ascontiguousarray", "Os", value, "float64"))) {
        m_error = expected + QStringLiteral("; ") + describePendingError();
    } else {
        // The array is now packed, row-major float64, converted if it held integers or was a
        // transposed view, so one memory copy moves it.
        Py_buffer view;
        if (PyObject_GetBuffer(plain, &view, PyBUF_C_CONTIGUOUS) == 0) {
            // Guards the caller's buffer: for 2 x 3 the view must be exactly 48 bytes.
            if (view.len == Py_ssize_t(rows) * columns * Py_ssize_t(sizeof(double))) {
                std::memcpy(values, view.buf, size_t(view.len));
                ok = true;
            } else {
                m_error = expected;
            }
            PyBuffer_Release(&view);
        } else {
            m_error = expected + QStringLiteral("; ") + describePendingError();
        }
    }
    PyErr_Clear();
    Py_XDECREF(plain);
    Py_XDECREF(kind);
    Py_XDECREF(dtype);
    Py_XDECREF(shape);
    Py_XDECREF(ndarray);
    Py_XDECREF(value);
    Py_XDECREF(m);
    Py_DECREF(np);
    return ok;
}

// Scripts see the value as an attribute of Zorvo. A value that cannot be converted leaves the old
// one in place and the reason in m_error.
bool PythonEngine::setModuleVariable(const QString &name, const QVariant &value)
{
    if (!ensureStarted())
        return false;
    PyObject *m = moduleObject();
    if (!m) {
        m_error = QStringLiteral("The module Zorvo is not available");
        return false;
    }
    const bool ok = setAttr(m, name, value, m_error);
    Py_DECREF(m);
    return ok;
}

// An invalid result means that the module or the name is missing; m_error is not set for either.
QVariant PythonEngine::moduleVariable(const QString &name)
{
    if (!ensureStarted())
        return {};
    PyObject *m = moduleObject();
    if (!m)
        return {};
    QVariant v = getAttr(m, name);
    Py_DECREF(m);
    return v;
}

bool PythonEngine::setMainVariable(const QString &name, const QVariant &value)
{
    if (!ensureStarted())
        return false;
    // A private namespace is a bare dictionary with no module object around it, so the name is
    // stored there directly. The dictionary takes its own reference, hence the release below.
    if (m_globals) {
        PyObject *v = toPython(value);
        const bool ok = v && PyDict_SetItemString(m_globals, name.toUtf8().constData(), v) == 0;
        if (!ok) {
            m_error = describePendingError();
            PyErr_Clear();
        }
        Py_XDECREF(v);
        return ok;
    }
    // Borrowed, unlike the reference from moduleObject, so it is not released here or in
    // mainVariable.
    PyObject *main = PyImport_AddModule("__main__");
    if (!main) {
        PyErr_Clear();
        return false;
    }
    return setAttr(main, name, value, m_error);
}

// Looks where run() keeps its top-level names, so it finds what a script has just assigned. An
// unknown name gives an invalid variant.
QVariant PythonEngine::mainVariable(const QString &name)
{
    if (!ensureStarted())
        return {};
    if (m_globals) {
        PyObject *v = PyDict_GetItemString(m_globals, name.toUtf8().constData()); // borrowed
        return v ? fromPython(v) : QVariant();
    }
    PyObject *main = PyImport_AddModule("__main__");
    if (!main) {
        PyErr_Clear();
        return {};
    }
    return getAttr(main, name);
}

} // namespace zorvo
