// stb_image decodes: one header from Debian's libstb-dev, compiled here,
// so that the Windows program and the page's engine need no library of
// their own. Only the four formats are compiled in. 16-bit samples are taken
// by their high byte, palettes and their transparency are resolved, and the
// first frame of a GIF is the picture.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
