/*
 * Example library plug-in for Trivalon.
 *
 * For every protocol handed to it, it adds the section "PLUGIN1" with a
 * "Result" line (0 = IO, page caption "Plugin_1") and one value, the size of
 * the protocol in bytes, and sets "BASIC"/"Plugins" to 1 (a higher number
 * another plug-in wrote stays). Every other line of the file stays as it
 * was; a "PLUGIN1" section of an earlier run is replaced, not repeated.
 *
 * Plain C and the C library only; the file is rewritten through a temporary
 * name and renamed over the protocol, so that a crash never leaves half a
 * protocol behind.
 */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "common/file_version.h"

/* Usable as a plug-in (bit 0) and changes protocol files (bit 2); version 1.0.0.1. */
TRIVALON_PLUGIN_SECTION(0x0005, 1, 0, 0, 1, 0);

#define PLUGIN1_EXPORT __attribute__((visibility("default")))

/* Code points of the Windows-1252 bytes 0x80 .. 0x9F; the five undefined
   bytes map to the C1 controls of the same value. */
static const unsigned short kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/* Trivalon hands paths over in Windows-1252; the file system speaks UTF-8. */
static char* PathFromAnsi(const char* ansi) {
  size_t length = strlen(ansi);
  char* utf8 = malloc(length * 3 + 1);
  char* out = utf8;
  if (utf8 == NULL) {
    return NULL;
  }
  for (; *ansi != '\0'; ++ansi) {
    unsigned char c = (unsigned char)*ansi;
    unsigned int code = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
    if (code < 0x80) {
      *out++ = (char)code;
    } else if (code < 0x800) {
      *out++ = (char)(0xC0 | (code >> 6));
      *out++ = (char)(0x80 | (code & 0x3F));
    } else {
      *out++ = (char)(0xE0 | (code >> 12));
      *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
      *out++ = (char)(0x80 | (code & 0x3F));
    }
  }
  *out = '\0';
  return utf8;
}

static char* ReadAll(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  char* data = NULL;
  size_t used = 0;
  size_t capacity = 0;
  if (file == NULL) {
    return NULL;
  }
  for (;;) {
    size_t n;
    if (capacity - used < 4096) {
      char* bigger = realloc(data, capacity * 2 + 4096);
      if (bigger == NULL) {
        free(data);
        fclose(file);
        return NULL;
      }
      data = bigger;
      capacity = capacity * 2 + 4096;
    }
    n = fread(data + used, 1, capacity - used, file);
    used += n;
    if (n == 0) {
      break;
    }
  }
  if (ferror(file)) {
    free(data);
    fclose(file);
    return NULL;
  }
  fclose(file);
  *size = used;
  return data;
}

/* Line [begin, end) without its line end, trimmed of blanks. */
static void Trim(const char** begin, const char** end) {
  while (*begin < *end && (**begin == ' ' || **begin == '\t')) {
    ++*begin;
  }
  while (*end > *begin && ((*end)[-1] == ' ' || (*end)[-1] == '\t' || (*end)[-1] == '\r')) {
    --*end;
  }
}

static int SameName(const char* begin, const char* end, const char* name) {
  size_t length = strlen(name);
  size_t i;
  if ((size_t)(end - begin) != length) {
    return 0;
  }
  for (i = 0; i < length; ++i) {
    char a = begin[i];
    char b = name[i];
    if (a >= 'a' && a <= 'z') {
      a = (char)(a - 32);
    }
    if (b >= 'a' && b <= 'z') {
      b = (char)(b - 32);
    }
    if (a != b) {
      return 0;
    }
  }
  return 1;
}

/* The section name when the line is a section header, else NULL. */
static int SectionHeader(const char* begin, const char* end, const char** name,
                         const char** nameEnd) {
  Trim(&begin, &end);
  if (end - begin < 2 || *begin != '[' || end[-1] != ']') {
    return 0;
  }
  *name = begin + 1;
  *nameEnd = end - 1;
  return 1;
}

static int IsKey(const char* begin, const char* end, const char* key) {
  const char* equals = memchr(begin, '=', (size_t)(end - begin));
  if (equals == NULL) {
    return 0;
  }
  end = equals;
  Trim(&begin, &end);
  return SameName(begin, end, key);
}

static int Rewrite(const char* path) {
  size_t size = 0;
  char* data = ReadAll(path, &size);
  const char* newline = "\n";
  const char* p;
  const char* limit;
  int inBasic = 0;
  int inOwn = 0;
  int basicHasKey = 0;
  long plugins = 1;
  int sawBasic = 0;
  size_t tempLength;
  char* temp;
  FILE* out;
  struct stat info;
  int ok;

  if (data == NULL) {
    return 0;
  }
  limit = data + size;
  if (memchr(data, '\r', size) != NULL) {
    newline = "\r\n";
  }

  /* First pass: does "BASIC" already hold "Plugins"? */
  for (p = data; p < limit;) {
    const char* end = memchr(p, '\n', (size_t)(limit - p));
    const char *name, *nameEnd;
    if (end == NULL) {
      end = limit;
    }
    if (SectionHeader(p, end, &name, &nameEnd)) {
      inBasic = SameName(name, nameEnd, "BASIC");
      sawBasic |= inBasic;
    } else if (inBasic && IsKey(p, end, "Plugins") && !basicHasKey) {
      /* Another plug-in's higher number stays: its section must not vanish. */
      long present = strtol((const char*)memchr(p, '=', (size_t)(end - p)) + 1, NULL, 10);
      basicHasKey = 1;
      plugins = present > plugins ? present : plugins;
    }
    p = end < limit ? end + 1 : limit;
  }
  if (!sawBasic) {
    /* Not a protocol: leave it alone. */
    free(data);
    return 0;
  }

  tempLength = strlen(path) + sizeof(".plugin1");
  temp = malloc(tempLength);
  if (temp == NULL) {
    free(data);
    return 0;
  }
  snprintf(temp, tempLength, "%s.plugin1", path);
  out = fopen(temp, "wb");
  if (out == NULL) {
    free(temp);
    free(data);
    return 0;
  }

  inBasic = 0;
  for (p = data; p < limit;) {
    const char* end = memchr(p, '\n', (size_t)(limit - p));
    const char* next;
    const char *name, *nameEnd;
    if (end == NULL) {
      end = limit;
    }
    next = end < limit ? end + 1 : limit;
    if (SectionHeader(p, end, &name, &nameEnd)) {
      inBasic = SameName(name, nameEnd, "BASIC");
      inOwn = SameName(name, nameEnd, "PLUGIN1");
      if (!inOwn) {
        fwrite(p, 1, (size_t)(next - p), out);
        if (next == limit && end == limit) {
          fputs(newline, out);
        }
        if (inBasic && !basicHasKey) {
          fprintf(out, "Plugins=%ld%s", plugins, newline);
        }
      }
    } else if (inOwn) {
      /* An earlier run's section: dropped, written anew below. */
    } else if (inBasic && IsKey(p, end, "Plugins")) {
      fprintf(out, "Plugins=%ld%s", plugins, newline);
    } else {
      fwrite(p, 1, (size_t)(next - p), out);
      if (next == limit && end == limit && end > p) {
        fputs(newline, out); /* the last line had no line end */
      }
    }
    p = next;
  }
  fprintf(out, "[PLUGIN1]%sResult=0 Plugin_1%sValue1=1 %lu Bytes Protocol_size%s%s", newline,
          newline, (unsigned long)size, newline, newline);
  free(data);

  ok = fflush(out) == 0;
  ok = fclose(out) == 0 && ok;
  if (ok && stat(path, &info) == 0) {
    chmod(temp, info.st_mode & 07777);
  }
  ok = ok && rename(temp, path) == 0;
  if (!ok) {
    remove(temp);
  }
  free(temp);
  return ok;
}

/* The protocol path and the output folder (NULL: none) in Windows-1252;
   Reserved is always 0. */
PLUGIN1_EXPORT void TrivalonExportEx(const char* file, const char* outputFolder, int reserved) {
  char* path;
  (void)outputFolder;
  (void)reserved;
  if (file == NULL) {
    return;
  }
  path = PathFromAnsi(file);
  if (path != NULL) {
    Rewrite(path);
    free(path);
  }
}
