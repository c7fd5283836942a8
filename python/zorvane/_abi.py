"""The component's binary interface: version, identifiers, result codes, noise types and
the slot tables.

Generated from include/zorvane/zorvane.abi by cmake/zorvane_abi.py: edit the definition, not this file.
Each interface is a table of methods after the three IUnknown slots, its base's first.
Argument types are written as i32 / u32 (32-bit signed / unsigned), their pointers, void*,
const void* and Rect*; a method returns an HRESULT or a 32-bit value.
"""
from collections import namedtuple

Method = namedtuple("Method", "name result types params")

VERSION = "0.1.0"

CLSID = "A4002537-C66A-45EA-B9D9-8B1205D1DAE3"
IIDS = {
    "INoise": "A400253A-C66A-45EA-B9D9-8B1205D1DAE3",
    "INoiseColor": "A4002538-C66A-45EA-B9D9-8B1205D1DAE3",
    "INoiseWarp": "A4002539-C66A-45EA-B9D9-8B1205D1DAE3",
    "INoiseColor2": "A400253C-C66A-45EA-B9D9-8B1205D1DAE3",
    "INoiseWarp2": "A400253D-C66A-45EA-B9D9-8B1205D1DAE3",
    "INoise2": "A400253E-C66A-45EA-B9D9-8B1205D1DAE3",
}
IID_IUNKNOWN = "00000000-0000-0000-C000-000000000046"
IID_ICLASSFACTORY = "00000001-0000-0000-C000-000000000046"

INTERFACES = {
    "INoise": [
        Method("Initialize", "HRESULT", ("i32", "i32", "i32"), ("seed", "type", "reserved")),
        Method("SetScale", "HRESULT", ("i32", "i32", "i32"), ("shiftX", "shiftY", "shiftZ")),
        Method("SetOctaves", "HRESULT", ("i32",), ("count",)),
        Method("Lerp", "u32", ("u32", "u32", "u32"), ("a", "b", "t")),
        Method("SmoothLerp", "u32", ("u32", "u32", "u32"), ("a", "b", "t")),
        Method("Noise", "u32", ("i32", "i32", "i32"), ("x", "y", "z")),
        Method("Turbulence", "i32", ("i32", "i32", "i32"), ("x", "y", "z")),
    ],
    "INoiseColor": [
        Method("Initialize", "HRESULT", ("i32", "i32", "i32"), ("seed", "type", "reserved")),
        Method("GetSourceFormat", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "bits")),
        Method("GetTargetFormat", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "bits")),
        Method("GetAmplitude", "HRESULT", ("i32*",), ("amplitude",)),
        Method("GetOffset", "HRESULT", ("i32*",), ("offset",)),
        Method("GetDrift", "HRESULT", ("i32*", "i32*"), ("dx", "dy")),
        Method("GetScale", "HRESULT", ("i32*", "i32*", "i32*"), ("sx", "sy", "sz")),
        Method("GetOctaves", "HRESULT", ("i32*",), ("count",)),
        Method("GetClipRect", "HRESULT", ("Rect*",), ("rect",)),
        Method("SetSourceFormat", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "bits")),
        Method("SetTargetFormat", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "bits")),
        Method("SetAmplitude", "HRESULT", ("i32",), ("amplitude",)),
        Method("SetOffset", "HRESULT", ("i32",), ("offset",)),
        Method("SetDrift", "HRESULT", ("i32", "i32"), ("dx", "dy")),
        Method("SetScale", "HRESULT", ("i32", "i32", "i32"), ("sx", "sy", "sz")),
        Method("SetOctaves", "HRESULT", ("i32",), ("count",)),
        Method("SetClipRect", "HRESULT", ("const Rect*",), ("rect",)),
        Method("Render", "HRESULT", ("i32", "void*", "i32", "const void*", "i32"), ("frame", "target", "targetPitch", "source", "sourcePitch")),
        Method("SampleTexel", "HRESULT", ("i32", "i32", "i32", "const void*", "i32", "u32*"), ("x", "y", "frame", "source", "sourcePitch", "result")),
        Method("SetColorTable", "HRESULT", ("u32", "const void*"), ("byteCount", "table")),
        Method("SetKeyImage", "HRESULT", ("const void*", "i32", "i32", "i32"), ("image", "width", "height", "bits")),
        Method("GetKeyEnable", "HRESULT", ("i32*",), ("enable",)),
        Method("SetKeyEnable", "HRESULT", ("i32",), ("enable",)),
        Method("GetKeyColor", "HRESULT", ("u32*",), ("color",)),
        Method("SetKeyColor", "HRESULT", ("u32",), ("color",)),
        Method("GetAlphaMode", "HRESULT", ("i32*",), ("mode",)),
        Method("SetAlphaMode", "HRESULT", ("i32",), ("mode",)),
    ],
    "INoiseWarp": [
        Method("Initialize", "HRESULT", ("i32", "i32", "i32"), ("seed", "type", "reserved")),
        Method("GetSourceFormat", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "bits")),
        Method("GetTargetFormat", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "bits")),
        Method("GetAmplitude", "HRESULT", ("i32*", "i32*"), ("ampX", "ampY")),
        Method("GetOffset", "HRESULT", ("i32*", "i32*"), ("offX", "offY")),
        Method("GetDrift", "HRESULT", ("i32*", "i32*", "i32*", "i32*"), ("d0", "d1", "d2", "d3")),
        Method("GetScale", "HRESULT", ("i32*", "i32*", "i32*", "i32*", "i32*", "i32*"), ("s0", "s1", "s2", "s3", "s4", "s5")),
        Method("GetOctaves", "HRESULT", ("i32*",), ("count",)),
        Method("GetClipRect", "HRESULT", ("Rect*",), ("rect",)),
        Method("SetSourceFormat", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "bits")),
        Method("SetTargetFormat", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "bits")),
        Method("SetAmplitude", "HRESULT", ("i32", "i32"), ("ampX", "ampY")),
        Method("SetOffset", "HRESULT", ("i32", "i32"), ("offX", "offY")),
        Method("SetDrift", "HRESULT", ("i32", "i32", "i32", "i32"), ("d0", "d1", "d2", "d3")),
        Method("SetScale", "HRESULT", ("i32", "i32", "i32", "i32", "i32", "i32"), ("s0", "s1", "s2", "s3", "s4", "s5")),
        Method("SetOctaves", "HRESULT", ("i32",), ("count",)),
        Method("SetClipRect", "HRESULT", ("const Rect*",), ("rect",)),
        Method("Render", "HRESULT", ("i32", "void*", "i32", "const void*", "i32"), ("frame", "target", "targetPitch", "source", "sourcePitch")),
        Method("SampleTexel", "HRESULT", ("i32", "i32", "i32", "const void*", "i32", "u32*"), ("x", "y", "frame", "source", "sourcePitch", "result")),
    ],
    "INoiseColor2": [
        Method("Initialize", "HRESULT", ("i32", "i32", "i32"), ("seed", "type", "reserved")),
        Method("GetSourceFormat", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "bits")),
        Method("GetTargetFormat", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "bits")),
        Method("GetAmplitude", "HRESULT", ("i32*",), ("amplitude",)),
        Method("GetOffset", "HRESULT", ("i32*",), ("offset",)),
        Method("GetDrift", "HRESULT", ("i32*", "i32*"), ("dx", "dy")),
        Method("GetScale", "HRESULT", ("i32*", "i32*", "i32*"), ("sx", "sy", "sz")),
        Method("GetOctaves", "HRESULT", ("i32*",), ("count",)),
        Method("GetClipRect", "HRESULT", ("Rect*",), ("rect",)),
        Method("SetSourceFormat", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "bits")),
        Method("SetTargetFormat", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "bits")),
        Method("SetAmplitude", "HRESULT", ("i32",), ("amplitude",)),
        Method("SetOffset", "HRESULT", ("i32",), ("offset",)),
        Method("SetDrift", "HRESULT", ("i32", "i32"), ("dx", "dy")),
        Method("SetScale", "HRESULT", ("i32", "i32", "i32"), ("sx", "sy", "sz")),
        Method("SetOctaves", "HRESULT", ("i32",), ("count",)),
        Method("SetClipRect", "HRESULT", ("const Rect*",), ("rect",)),
        Method("Render", "HRESULT", ("i32", "void*", "i32", "const void*", "i32"), ("frame", "target", "targetPitch", "source", "sourcePitch")),
        Method("SampleTexel", "HRESULT", ("i32", "i32", "i32", "const void*", "i32", "u32*"), ("x", "y", "frame", "source", "sourcePitch", "result")),
        Method("SetColorTable", "HRESULT", ("u32", "const void*"), ("byteCount", "table")),
        Method("SetKeyImage", "HRESULT", ("const void*", "i32", "i32", "i32"), ("image", "width", "height", "bits")),
        Method("GetKeyEnable", "HRESULT", ("i32*",), ("enable",)),
        Method("SetKeyEnable", "HRESULT", ("i32",), ("enable",)),
        Method("GetKeyColor", "HRESULT", ("u32*",), ("color",)),
        Method("SetKeyColor", "HRESULT", ("u32",), ("color",)),
        Method("GetAlphaMode", "HRESULT", ("i32*",), ("mode",)),
        Method("SetAlphaMode", "HRESULT", ("i32",), ("mode",)),
        Method("SetPeriod", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "frames")),
        Method("GetPeriod", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "frames")),
    ],
    "INoiseWarp2": [
        Method("Initialize", "HRESULT", ("i32", "i32", "i32"), ("seed", "type", "reserved")),
        Method("GetSourceFormat", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "bits")),
        Method("GetTargetFormat", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "bits")),
        Method("GetAmplitude", "HRESULT", ("i32*", "i32*"), ("ampX", "ampY")),
        Method("GetOffset", "HRESULT", ("i32*", "i32*"), ("offX", "offY")),
        Method("GetDrift", "HRESULT", ("i32*", "i32*", "i32*", "i32*"), ("d0", "d1", "d2", "d3")),
        Method("GetScale", "HRESULT", ("i32*", "i32*", "i32*", "i32*", "i32*", "i32*"), ("s0", "s1", "s2", "s3", "s4", "s5")),
        Method("GetOctaves", "HRESULT", ("i32*",), ("count",)),
        Method("GetClipRect", "HRESULT", ("Rect*",), ("rect",)),
        Method("SetSourceFormat", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "bits")),
        Method("SetTargetFormat", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "bits")),
        Method("SetAmplitude", "HRESULT", ("i32", "i32"), ("ampX", "ampY")),
        Method("SetOffset", "HRESULT", ("i32", "i32"), ("offX", "offY")),
        Method("SetDrift", "HRESULT", ("i32", "i32", "i32", "i32"), ("d0", "d1", "d2", "d3")),
        Method("SetScale", "HRESULT", ("i32", "i32", "i32", "i32", "i32", "i32"), ("s0", "s1", "s2", "s3", "s4", "s5")),
        Method("SetOctaves", "HRESULT", ("i32",), ("count",)),
        Method("SetClipRect", "HRESULT", ("const Rect*",), ("rect",)),
        Method("Render", "HRESULT", ("i32", "void*", "i32", "const void*", "i32"), ("frame", "target", "targetPitch", "source", "sourcePitch")),
        Method("SampleTexel", "HRESULT", ("i32", "i32", "i32", "const void*", "i32", "u32*"), ("x", "y", "frame", "source", "sourcePitch", "result")),
        Method("SetPeriod", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "frames")),
        Method("GetPeriod", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "frames")),
    ],
    "INoise2": [
        Method("Initialize", "HRESULT", ("i32", "i32", "i32"), ("seed", "type", "reserved")),
        Method("SetScale", "HRESULT", ("i32", "i32", "i32"), ("shiftX", "shiftY", "shiftZ")),
        Method("SetOctaves", "HRESULT", ("i32",), ("count",)),
        Method("Lerp", "u32", ("u32", "u32", "u32"), ("a", "b", "t")),
        Method("SmoothLerp", "u32", ("u32", "u32", "u32"), ("a", "b", "t")),
        Method("Noise", "u32", ("i32", "i32", "i32"), ("x", "y", "z")),
        Method("Turbulence", "i32", ("i32", "i32", "i32"), ("x", "y", "z")),
        Method("SetPeriod", "HRESULT", ("i32", "i32", "i32"), ("width", "height", "frames")),
        Method("GetPeriod", "HRESULT", ("i32*", "i32*", "i32*"), ("width", "height", "frames")),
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

# The noise types by the names the tools and bindings give them.
NOISE_TYPES = {
    "linear": 1,
    "smooth": 2,
    "linear-octaves": 17,
    "smooth-octaves": 18,
}
