#pragma once
// OpenGL ES 3.0, the same API the Android build uses. The entry points come from the system's GLESv2
// library (Mesa through the GL vendor library on Debian, the platform's on Android).
#include <GLES3/gl3.h>
