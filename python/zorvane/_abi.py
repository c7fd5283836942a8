"""The component's binary interface: identifiers, result codes and the slot tables.

Each interface is a table of methods after the three IUnknown slots, in the order of
zorvane/zorvane.h. Argument types are written as i32 / u32 (32-bit signed / unsigned), their
pointers, void*, const void* and Rect*; a method returns an HRESULT or a 32-bit value.
"""
from collections import namedtuple

Method = namedtuple("Method", "name result types params")


def _m(name, result, *args):
    types = tuple(a.rsplit(" ", 1)[0] for a in args)
    params = tuple(a.rsplit(" ", 1)[1] for a in args)
    return Method(name, result, types, params)


_FAMILY = "-C66A-45EA-B9D9-8B1205D1DAE3"
CLSID = "A4002537" + _FAMILY
IIDS = {
    "INoiseColor": "A4002538" + _FAMILY,
    "INoiseWarp": "A4002539" + _FAMILY,
    "INoise": "A400253A" + _FAMILY,
    "INoiseColor2": "A400253C" + _FAMILY,
    "INoiseWarp2": "A400253D" + _FAMILY,
    "INoise2": "A400253E" + _FAMILY,
}
IID_IUNKNOWN = "00000000-0000-0000-C000-000000000046"
IID_ICLASSFACTORY = "00000001-0000-0000-C000-000000000046"

_H = "HRESULT"
_COMMON = [
    _m("Initialize", _H, "i32 seed", "i32 type", "i32 reserved"),
    _m("GetSourceFormat", _H, "i32* width", "i32* height", "i32* bits"),
    _m("GetTargetFormat", _H, "i32* width", "i32* height", "i32* bits"),
]

INTERFACES = {
    "INoise": [
        _m("Initialize", _H, "i32 seed", "i32 type", "i32 reserved"),
        _m("SetScale", _H, "i32 shiftX", "i32 shiftY", "i32 shiftZ"),
        _m("SetOctaves", _H, "i32 count"),
        _m("Lerp", "u32", "u32 a", "u32 b", "u32 t"),
        _m("SmoothLerp", "u32", "u32 a", "u32 b", "u32 t"),
        _m("Noise", "u32", "i32 x", "i32 y", "i32 z"),
        _m("Turbulence", "i32", "i32 x", "i32 y", "i32 z"),
    ],
    "INoiseColor": _COMMON + [
        _m("GetAmplitude", _H, "i32* amplitude"),
        _m("GetOffset", _H, "i32* offset"),
        _m("GetDrift", _H, "i32* dx", "i32* dy"),
        _m("GetScale", _H, "i32* sx", "i32* sy", "i32* sz"),
        _m("GetOctaves", _H, "i32* count"),
        _m("GetClipRect", _H, "Rect* rect"),
        _m("SetSourceFormat", _H, "i32 width", "i32 height", "i32 bits"),
        _m("SetTargetFormat", _H, "i32 width", "i32 height", "i32 bits"),
        _m("SetAmplitude", _H, "i32 amplitude"),
        _m("SetOffset", _H, "i32 offset"),
        _m("SetDrift", _H, "i32 dx", "i32 dy"),
        _m("SetScale", _H, "i32 sx", "i32 sy", "i32 sz"),
        _m("SetOctaves", _H, "i32 count"),
        _m("SetClipRect", _H, "const Rect* rect"),
        _m("Render", _H, "i32 frame", "void* target", "i32 targetPitch", "const void* source", "i32 sourcePitch"),
        _m("SampleTexel", _H, "i32 x", "i32 y", "i32 frame", "const void* source", "i32 sourcePitch",
           "u32* result"),
        _m("SetColorTable", _H, "u32 byteCount", "const void* table"),
        _m("SetKeyImage", _H, "const void* image", "i32 width", "i32 height", "i32 bits"),
        _m("GetKeyEnable", _H, "i32* enable"),
        _m("SetKeyEnable", _H, "i32 enable"),
        _m("GetKeyColor", _H, "u32* color"),
        _m("SetKeyColor", _H, "u32 color"),
        _m("GetAlphaMode", _H, "i32* mode"),
        _m("SetAlphaMode", _H, "i32 mode"),
    ],
    "INoiseWarp": _COMMON + [
        _m("GetAmplitude", _H, "i32* ampX", "i32* ampY"),
        _m("GetOffset", _H, "i32* offX", "i32* offY"),
        _m("GetDrift", _H, "i32* d0", "i32* d1", "i32* d2", "i32* d3"),
        _m("GetScale", _H, "i32* s0", "i32* s1", "i32* s2", "i32* s3", "i32* s4", "i32* s5"),
        _m("GetOctaves", _H, "i32* count"),
        _m("GetClipRect", _H, "Rect* rect"),
        _m("SetSourceFormat", _H, "i32 width", "i32 height", "i32 bits"),
        _m("SetTargetFormat", _H, "i32 width", "i32 height", "i32 bits"),
        _m("SetAmplitude", _H, "i32 ampX", "i32 ampY"),
        _m("SetOffset", _H, "i32 offX", "i32 offY"),
        _m("SetDrift", _H, "i32 d0", "i32 d1", "i32 d2", "i32 d3"),
        _m("SetScale", _H, "i32 s0", "i32 s1", "i32 s2", "i32 s3", "i32 s4", "i32 s5"),
        _m("SetOctaves", _H, "i32 count"),
        _m("SetClipRect", _H, "const Rect* rect"),
        _m("Render", _H, "i32 frame", "void* target", "i32 targetPitch", "const void* source", "i32 sourcePitch"),
        _m("SampleTexel", _H, "i32 x", "i32 y", "i32 frame", "const void* source", "i32 sourcePitch",
           "u32* result"),
    ],
}

# Result codes by value (as unsigned 32-bit numbers).
HRESULT_NAMES = {
    0x00000000: "S_OK",
    0x00000001: "S_FALSE",
    0x80004001: "E_NOTIMPL",
    0x80004002: "E_NOINTERFACE",
    0x80004005: "E_FAIL",
    0x80070057: "E_INVALIDARG",
    0x8007000E: "E_OUTOFMEMORY",
    0x80040110: "CLASS_E_NOAGGREGATION",
    0x80040111: "CLASS_E_CLASSNOTAVAILABLE",
    0x80040201: "SELFREG_E_CLASS",
}

NOISE_TYPES = {"linear": 1, "smooth": 2, "linear-octaves": 17, "smooth-octaves": 18}

# The second versions: the first version's table, then the period.
_PERIOD = [
    _m("SetPeriod", _H, "i32 width", "i32 height", "i32 frames"),
    _m("GetPeriod", _H, "i32* width", "i32* height", "i32* frames"),
]
INTERFACES["INoiseColor2"] = INTERFACES["INoiseColor"] + _PERIOD
INTERFACES["INoiseWarp2"] = INTERFACES["INoiseWarp"] + _PERIOD
INTERFACES["INoise2"] = INTERFACES["INoise"] + _PERIOD
