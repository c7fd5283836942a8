/* A host in C99: links the Zorvane library, renders frame 10 of animated colour noise (the same
   frame as the C++ hosts) and writes it to frame.pgm (8-bit grey). The interfaces come from
   zorvane_c.h: an object is a pointer to its method table, and every method takes the object
   as its first argument. On Windows it takes DllGetClassObject from zorvane.dll by name (the
   system libraries export functions of that name too). */
#include <zorvane/zorvane_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kWidth = 160, kHeight = 120 };

#if defined(_WIN32)
static HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** result)
{
    HMODULE module = LoadLibraryA("zorvane.dll");
    FARPROC entry = module != NULL ? GetProcAddress(module, "DllGetClassObject") : NULL;
    ZorvaneGetClassObjectFn getClassObject;
    if (entry == NULL) return CLASS_E_CLASSNOTAVAILABLE;
    memcpy(&getClassObject, &entry, sizeof getClassObject); /* a function pointer of another type */
    return getClassObject(clsid, iid, result);
}
#else
#define GetClassObject DllGetClassObject
#endif

int main(void)
{
    IClassFactory* factory = NULL;
    INoiseColor* color = NULL;
    unsigned char* source = malloc(kWidth * kHeight);
    unsigned char* frame = calloc(kWidth * kHeight, 1);
    HRESULT hr = (source != NULL && frame != NULL) ? S_OK : E_OUTOFMEMORY;
    FILE* out;
    int i;

    for (i = 0; source != NULL && i < kWidth * kHeight; ++i) source[i] = 128;
    if (SUCCEEDED(hr)) hr = GetClassObject(&CLSID_Zorvane, &IID_IClassFactory, (void**)&factory);
    if (SUCCEEDED(hr)) {
        hr = factory->lpVtbl->CreateInstance(factory, NULL, &IID_INoiseColor, (void**)&color);
        factory->lpVtbl->Release(factory);
    }
    if (SUCCEEDED(hr)) {
        hr = color->lpVtbl->Initialize(color, 2024, kNoiseSmoothOctaves, 0); /* seed, noise type */
        if (SUCCEEDED(hr)) hr = color->lpVtbl->SetSourceFormat(color, kWidth, kHeight, 8);
        if (SUCCEEDED(hr)) hr = color->lpVtbl->SetTargetFormat(color, kWidth, kHeight, 8);
        if (SUCCEEDED(hr)) hr = color->lpVtbl->SetAmplitude(color, 10);  /* noise of about 10 bits */
        if (SUCCEEDED(hr)) hr = color->lpVtbl->SetOctaves(color, 4);
        if (SUCCEEDED(hr)) hr = color->lpVtbl->SetScale(color, 3, 3, 2); /* cells of 8 x 8 pixels x 4 frames */
        if (SUCCEEDED(hr)) hr = color->lpVtbl->Render(color, 10, frame, kWidth, source, kWidth);
        color->lpVtbl->Release(color); /* the last Release frees the object */
    }
    free(source);
    if (FAILED(hr)) {
        fprintf(stderr, "host: 0x%08X\n", (unsigned)hr);
        free(frame);
        return 1;
    }
    out = fopen("frame.pgm", "wb");
    if (out == NULL) {
        free(frame);
        return 1;
    }
    fprintf(out, "P5\n%d %d\n255\n", kWidth, kHeight);
    fwrite(frame, 1, kWidth * kHeight, out);
    free(frame);
    if (fclose(out) != 0) return 1;
    puts("wrote frame.pgm");
    return 0;
}
