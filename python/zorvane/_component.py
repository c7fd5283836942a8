"""The component plumbing under the public API: loading the library, the ctypes prototypes of the
interfaces' slots, calls through an interface's method table, and a failed HRESULT turned into
ZorvaneError."""
import ctypes
import os
import sys
import sysconfig
import threading
from pathlib import Path

from . import _abi

_WINDOWS = sys.platform == "win32"
# The interfaces use the platform's component calling convention: stdcall on 32-bit Windows.
_FUNCTYPE = getattr(ctypes, "WINFUNCTYPE") if _WINDOWS else ctypes.CFUNCTYPE


class ZorvaneError(RuntimeError):
    """A call that the component refused: .name is the HRESULT's name, .hresult its value."""

    def __init__(self, hresult: int, call: str, detail: str = "") -> None:
        self.hresult = hresult & 0xFFFFFFFF
        self.name = _abi.HRESULT_NAMES.get(self.hresult, "0x%08X" % self.hresult)
        self.call = call
        message = "%s: %s (0x%08X)" % (call, self.name, self.hresult)
        super().__init__(message + (": " + detail if detail else ""))


# The public name: zorvane.ZorvaneError, as tracebacks and reprs show it.
ZorvaneError.__module__ = "zorvane"


class _GUID(ctypes.Structure):
    _fields_ = [("Data1", ctypes.c_uint32), ("Data2", ctypes.c_uint16), ("Data3", ctypes.c_uint16),
                ("Data4", ctypes.c_uint8 * 8)]

    @classmethod
    def parse(cls, text):
        hexes = text.replace("-", "")
        tail = bytes.fromhex(hexes[16:])
        return cls(int(hexes[0:8], 16), int(hexes[8:12], 16), int(hexes[12:16], 16), (ctypes.c_uint8 * 8)(*tail))


class Rect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32), ("right", ctypes.c_int32),
                ("bottom", ctypes.c_int32)]


_CTYPES = {
    "HRESULT": ctypes.c_int32,
    "i32": ctypes.c_int32,
    "u32": ctypes.c_uint32,
    "i32*": ctypes.POINTER(ctypes.c_int32),
    "u32*": ctypes.POINTER(ctypes.c_uint32),
    "Rect*": ctypes.POINTER(Rect),
    "const Rect*": ctypes.POINTER(Rect),
    "void*": ctypes.c_void_p,
    "const void*": ctypes.c_void_p,
}

_UNKNOWN_SLOTS = [
    ("QueryInterface", ctypes.c_int32, (ctypes.c_void_p, ctypes.c_void_p)),
    ("AddRef", ctypes.c_uint32, ()),
    ("Release", ctypes.c_uint32, ()),
]


def _slot_table(methods):
    table = {}
    for slot, (name, result, args) in enumerate(_UNKNOWN_SLOTS):
        table[name] = (slot, False, _FUNCTYPE(result, ctypes.c_void_p, *args))
    for slot, method in enumerate(methods, start=len(_UNKNOWN_SLOTS)):
        proto = _FUNCTYPE(_CTYPES[method.result], ctypes.c_void_p, *(_CTYPES[t] for t in method.types))
        table[method.name] = (slot, method.result == "HRESULT", proto)
    return table


_SLOTS = {name: _slot_table(methods) for name, methods in _abi.INTERFACES.items()}
_SLOTS["IClassFactory"] = _slot_table([
    _abi.Method("CreateInstance", "HRESULT", ("void*", "const void*", "void*"), ("outer", "iid", "result")),
    _abi.Method("LockServer", "HRESULT", ("i32",), ("lock",)),
])
_CLSID = _GUID.parse(_abi.CLSID)
_IIDS = {name: _GUID.parse(text) for name, text in _abi.IIDS.items()}
_IIDS["IClassFactory"] = _GUID.parse(_abi.IID_ICLASSFACTORY)


class _Interface:
    """One interface pointer: methods by name through its vtable; released on close."""

    def __init__(self, pointer, interface):
        self._pointer = pointer
        self._interface = interface
        self._vtable = ctypes.cast(pointer, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p)))[0]

    def __getattr__(self, name):
        slot, checked, proto = _SLOTS[self._interface][name]
        function = proto(self._vtable[slot])
        label = "%s::%s" % (self._interface, name)

        def call(*args):
            result = function(self._pointer, *args)
            if checked and result < 0:
                raise ZorvaneError(result, label)
            return result
        return call

    def close(self):
        if self._pointer:
            pointer, self._pointer = self._pointer, None
            _SLOTS[self._interface]["Release"][2](self._vtable[2])(pointer)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class _Module:
    def __init__(self):
        self.path = None
        tried = []
        for candidate, where in self._candidates():
            if candidate is None:
                tried.append(where)
                continue
            try:
                self.library = (ctypes.WinDLL if _WINDOWS else ctypes.CDLL)(candidate)
                self.path = candidate
                break
            except OSError as e:
                tried.append("%s (%s): %s" % (candidate, where, e))
        if self.path is None:
            raise OSError("cannot load the Zorvane component library; tried " + "; ".join(tried) +
                          ". Set ZORVANE_MODULE to the path of %s." % self._library_name())
        self.get_class_object = self.library.DllGetClassObject
        self.get_class_object.restype = ctypes.c_int32
        self.get_class_object.argtypes = [ctypes.POINTER(_GUID), ctypes.POINTER(_GUID),
                                          ctypes.POINTER(ctypes.c_void_p)]

    @staticmethod
    def _library_name():
        return "zorvane.dll" if _WINDOWS else "libzorvane.so.0"

    @classmethod
    def _candidates(cls):
        """(file to load, where it comes from) in the order they are tried; None for a place
        that holds no library, so that a failure can say it was looked at."""
        configured = os.environ.get("ZORVANE_MODULE")
        if configured:
            return [(configured, "from ZORVANE_MODULE")]
        here = Path(__file__).resolve().parent
        if _WINDOWS:
            # The zip's layout: python/zorvane beside bin/zorvane.dll.
            installed = here.parents[1] / "bin" / "zorvane.dll"
        else:
            # <prefix>/lib/python3/dist-packages/zorvane beside <prefix>/lib/libzorvane.so.0.
            installed = here.parents[2] / "libzorvane.so.0"
        if not installed.exists() and not _WINDOWS:
            # The Debian packages' layout: the library in the multiarch directory beside.
            multiarch = sysconfig.get_config_var("MULTIARCH")
            if multiarch and (here.parents[2] / multiarch / cls._library_name()).exists():
                installed = here.parents[2] / multiarch / cls._library_name()
        beside = ((str(installed), "installed beside the package") if installed.exists()
                  else (None, "no %s beside the package" % installed))
        # The wheel's layout: the library inside the package itself.
        bundled = here / cls._library_name()
        inside = ((str(bundled), "inside the package") if bundled.exists()
                  else (None, "no %s inside the package" % bundled))
        return [(None, "ZORVANE_MODULE, which is not set"), inside, beside,
                (cls._library_name(), "the system loader's search path")]

    def create(self, interface):
        factory = ctypes.c_void_p()
        result = self.get_class_object(ctypes.byref(_CLSID), ctypes.byref(_IIDS["IClassFactory"]),
                                       ctypes.byref(factory))
        if result < 0:
            raise ZorvaneError(result, "DllGetClassObject")
        obj = ctypes.c_void_p()
        with _Interface(factory.value, "IClassFactory") as f:
            f.CreateInstance(None, ctypes.addressof(_IIDS[interface]), ctypes.addressof(obj))
        return _Interface(obj.value, interface)


_module = None
_module_lock = threading.Lock()


def component():
    """The component library, loaded on first use (by one thread, if several ask at once)."""
    global _module
    with _module_lock:
        if _module is None:
            _module = _Module()
        return _module
