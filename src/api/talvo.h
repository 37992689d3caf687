/* talvo: bar-code check characters for values, GS1 keys and whole CSV files in memory.
 *
 * A C interface (C99 and C++) over the same core as the talvo program: every call here gives
 * the bytes and the texts that the program would. Texts are code-page-932 (Shift-JIS) byte
 * strings with a length; they may hold any byte, NUL included.
 *
 * What every call promises: no global state (calls from many threads at once are safe), no
 * console output, no exit, no signal handlers, and no exception or longjmp out of the call.
 * Memory is the caller's, except a run's result (talvo_run_csv), which talvo_run_free frees.
 *
 * Stability: everything declared in this header is the stable ABI of soname version
 * TALVO_ABI_VERSION (libtalvo.so.1, talvo.dll). Within one ABI version, functions and
 * constants are only ever added; a number's meaning never changes. talvo_console_main and
 * talvo_console_validate_main are the programs themselves and are not for other callers.
 *
 * Where a method's check part sits, and how long it is (the split that validate reads):
 *
 *   scheme            check part of a code              value part      empty value
 *   0-3  7DR..9DSR    the last 1 or 2 bytes: a digit,   3 to 36 bytes   refused (length)
 *                     '-' and a digit (a negative
 *                     remainder, "-4"), or two digits
 *                     (the subtracting methods, "11")
 *   4-6  M10W2, Luhn, the last byte, a digit            1 byte or more  "0", but a code "0"
 *        M10W3                                                          is a length error
 *   7    M11          the last byte, a digit            6 bytes or more refused (length)
 *   8    weighted M11 the last byte, a digit, or the    1 to 12 bytes   as 4-6
 *                     last 2 bytes when they are "10"
 *   9    M16          the byte before the last (the     1 byte or more  as 4-6
 *                     last is the stop letter)
 *   10   M43          the last byte, of Code 39         1 byte or more  as 4-6
 *   GS1 keys          the last byte, a digit            their own length
 *
 * A code is valid when one of its splits gives the code back through calculate. Where more
 * than one split fits (a code ending in "-4", "11" or "10"), they are tried from the shortest
 * check part to the longest, and the first that gives the code back is taken. When none does,
 * the correct code is that of the first split whose value the method takes and whose correct
 * code is as long as the code given, else of the first split whose value the method takes;
 * when no split's value is taken, the reason is a character error if a character of the code
 * was what refused it (in its value, or a check part that no result of the method can have),
 * else a length error. The empty value is never a split: calculate("") gives "0" exactly as
 * the program writes it, but the code "0" has no value and is refused as too short.
 */
#ifndef TALVO_H
#define TALVO_H

#include <stddef.h>

#include "talvo_version.h" /* TALVO_VERSION_MAJOR, _MINOR, _PATCH, TALVO_VERSION_STRING */

#if defined(_WIN32)
#if defined(TALVO_BUILDING_DLL)
#define TALVO_API __declspec(dllexport)
#else
#define TALVO_API
#endif
#elif defined(__GNUC__)
#define TALVO_API __attribute__((visibility("default")))
#else
#define TALVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The soname version: libtalvo.so.1. */
#define TALVO_ABI_VERSION 1

/* The version of the library that is running, as "1.0.0" and as 10000 x major + 100 x minor +
 * patch; compare with the TALVO_VERSION_* macros of the header that was compiled against. */
TALVO_API const char* talvo_version(void);
TALVO_API int talvo_version_number(void);

/* Schemes: the program's check types 0 to 10, and the GS1 keys, all M10W3 over digits. */
enum {
  TALVO_7DR = 0,
  TALVO_7DSR = 1,
  TALVO_9DR = 2,
  TALVO_9DSR = 3,
  TALVO_M10W2 = 4,
  TALVO_LUHN = 5,
  TALVO_M10W3 = 6,
  TALVO_M11 = 7,
  TALVO_WEIGHTED_M11 = 8,
  TALVO_M16 = 9,
  TALVO_M43 = 10,
  TALVO_GTIN8 = 32,  /* 8 digits with the check digit */
  TALVO_GTIN12 = 33, /* 12 (UPC-A) */
  TALVO_GTIN13 = 34, /* 13 (JAN, EAN-13) */
  TALVO_GTIN14 = 35, /* 14 */
  TALVO_GLN = 36,    /* 13 */
  TALVO_SSCC = 37    /* 18 */
};

/* The scheme of a name: "7DR" ... "M43" as the usage text names them ("LUHN" for Luhn M10W2,
 * "WM11" for weighted M11), "GTIN-8", "GTIN-12", "GTIN-13", "JAN", "EAN-13", "GTIN-14", "GLN",
 * "SSCC"; upper or lower case. -1 for any other name. */
TALVO_API int talvo_scheme_by_name(const char* name);

/* The length of a GS1 key with its check digit, or 0 for a scheme that is not a GS1 key. */
TALVO_API size_t talvo_key_length(int scheme);

/* Outcomes. TALVO_OK and the three reasons are calculate's; validate gives TALVO_VALID,
 * TALVO_WRONG_CHECK, TALVO_CHARACTER_ERROR or TALVO_LENGTH_ERROR (for both of calculate's
 * length reasons). The negative ones are the caller's mistakes. */
enum {
  TALVO_OK = 0,                /* the value with its check character(s) in place */
  TALVO_VALID = 0,             /* the code carries its right check part */
  TALVO_CHARACTER_ERROR = 1,   /* "Input Character Error" */
  TALVO_LENGTH_ERROR = 2,      /* "Input Length Error" (validate: any length reason) */
  TALVO_NONE = 3,              /* "none": a length outside what the method takes */
  TALVO_WRONG_CHECK = 4,       /* the code as it should be is given */
  TALVO_BAD_SCHEME = -1,       /* no such scheme */
  TALVO_BUFFER_TOO_SMALL = -2, /* out_capacity is less than size + TALVO_RESULT_EXTRA */
  TALVO_BAD_ARGUMENT = -3,     /* a null pointer where bytes were needed */
  TALVO_NO_MEMORY = -4         /* the memory for the result could not be had */
};

/* The word the program writes into the output for a reason ("none", "Input Character Error",
 * "Input Length Error"), "valid" or "wrong check" for validate's own, NULL for others. */
TALVO_API const char* talvo_reason_word(int outcome);

/* A result is never longer than its value or code by more than this: the caller's buffer for
 * a value of `size` bytes holds size + TALVO_RESULT_EXTRA. */
#define TALVO_RESULT_EXTRA 24

/* The check result of `value` (size bytes) by `scheme`, exactly as the program writes it into
 * the output, into out (*out_size bytes, no NUL added): the value with its check character(s)
 * in place for TALVO_OK, the reason's word otherwise. A GS1 key takes its digits without the
 * check digit, and any other length is TALVO_LENGTH_ERROR. */
TALVO_API int talvo_calculate(int scheme, const char* value, size_t size, char* out,
                              size_t out_capacity, size_t* out_size);

/* Whether `code` (size bytes) carries its right check part by `scheme` (the split above). For
 * TALVO_WRONG_CHECK the code as it should be goes into out (*out_size bytes); for the others
 * *out_size is 0. out may be NULL (out_capacity 0) when the correct code is not wanted. A GS1
 * key of another length than its own is TALVO_LENGTH_ERROR. */
TALVO_API int talvo_validate(int scheme, const char* code, size_t size, char* out,
                             size_t out_capacity, size_t* out_size);

/* Many values in one call: values[i] of sizes[i] bytes. calculate_many puts the results one
 * after another into out (out_sizes[i] bytes each), which must hold the sum of sizes plus
 * count x TALVO_RESULT_EXTRA; outcomes[i] is each one's outcome. validate_many gives only the
 * outcomes. Both return TALVO_OK, or the caller's mistake with nothing written. */
TALVO_API int talvo_calculate_many(int scheme, const char* const* values, const size_t* sizes,
                                   size_t count, char* out, size_t out_capacity,
                                   size_t* out_sizes, int* outcomes);
TALVO_API int talvo_validate_many(int scheme, const char* const* values, const size_t* sizes,
                                  size_t count, int* outcomes);

/* A whole CSV file in memory, through the same run as the program: the settings f, r, w and c
 * as the program's texts (NUL-terminated, as given on its command line), the input's bytes in,
 * the output file's bytes out. */
typedef struct talvo_run talvo_run;

enum {
  TALVO_RUN_DONE = 0,    /* every line is in the output; status 0 */
  TALVO_RUN_REFUSED = 1, /* a setting was refused before any line: no output; status 1 */
  TALVO_RUN_FAILED = 2   /* the run ended with the failure report; the output holds every line
                            finished before it; status 1 */
};

/* Runs the CSV; `module` is the name the failure report gives for where a failure was raised
 * (the program gives its own file name; NULL gives "talvo"). Returns NULL only when there is
 * not the memory to tell anything, or for a null argument (input may be NULL with size 0). */
TALVO_API talvo_run* talvo_run_csv(const char* input, size_t size, const char* f, const char* r,
                                   const char* w, const char* c, const char* module);
/* The same run as talvo-validate makes it: field r of each data line holds a code, and the
 * result written in place of the check result is its verdict by method c: "OK" when it carries
 * its right check part, the code as it should be when not, or the error word. */
TALVO_API talvo_run* talvo_validate_csv(const char* input, size_t size, const char* f,
                                        const char* r, const char* w, const char* c,
                                        const char* module);
/* Either run, chosen by flags: TALVO_RUN_VALIDATE for talvo_validate_csv's, and
 * TALVO_RUN_ONE_THREAD to run every line on the caller's thread, starting no helper thread
 * (where threads cannot be had, as in a browser page opened from a file); the bytes are the
 * same either way. */
enum { TALVO_RUN_VALIDATE = 1, TALVO_RUN_ONE_THREAD = 2 };
TALVO_API talvo_run* talvo_run_csv_flags(const char* input, size_t size, const char* f,
                                         const char* r, const char* w, const char* c,
                                         const char* module, int flags);
/* A run whose input and output go through the caller's functions, so that neither is held
 * whole (a large file in a browser page, a socket, a compressed stream). `read` gives up to
 * `size` bytes into `data`: how many, 0 at the end, or a negative I/O code (-5 access denied,
 * ...). `rewind` goes back to the input's start and returns 0 or an I/O code; with NULL the
 * input is read once, as a pipe is. `write` takes every byte given and returns 0, or takes
 * none of them and returns an I/O code (112 for a full disk). `truncate` cuts the output back to its first `size` bytes, the whole lines
 * written before a failure; with NULL nothing is cut. The run's output (talvo_run_output) is
 * then empty; its outcome, status and message are as talvo_run_csv_flags gives them. */
typedef int (*talvo_read_fn)(void* context, char* data, size_t size);
typedef int (*talvo_rewind_fn)(void* context);
typedef int (*talvo_write_fn)(void* context, const char* data, size_t size);
typedef void (*talvo_truncate_fn)(void* context, unsigned long long size);
TALVO_API talvo_run* talvo_run_stream(talvo_read_fn read, talvo_rewind_fn rewind,
                                      talvo_write_fn write, talvo_truncate_fn truncate,
                                      void* context, const char* f, const char* r, const char* w,
                                      const char* c, const char* module, int flags);
/* TALVO_RUN_DONE, _REFUSED or _FAILED, and the program's exit status (0 or 1). */
TALVO_API int talvo_run_outcome(const talvo_run* run);
TALVO_API int talvo_run_status(const talvo_run* run);
/* The output file's bytes; valid until talvo_run_free. */
TALVO_API const char* talvo_run_output(const talvo_run* run, size_t* size);
/* The text the program writes to its console for the refusal or the failure, with its closing
 * CR LF, in code page 932; empty when the run was done. Valid until talvo_run_free. */
TALVO_API const char* talvo_run_message(const talvo_run* run, size_t* size);
/* Frees the run and everything it holds; NULL is ignored. */
TALVO_API void talvo_run_free(talvo_run* run);

/* The fields rule, for a face that shows a file's records (the browser page) as the program
 * reads them: a field whose first byte is '"' runs to the next '"' not followed by a second one,
 * and holds the commas and line ends up to there; every other comma separates. */
/* The size of the record that starts at `bytes`, up to and including the LF that ends it; 0 when
 * no record ends within `size` bytes (a quoted field still open, or no LF at all). */
TALVO_API size_t talvo_record_size(const char* bytes, size_t size);
/* The number of fields of a record given without its line end; when `n` (from 1) is one of
 * them, where field n lies, its quotes included: its first byte in *start and its size in
 * *length (either may be NULL). */
TALVO_API int talvo_record_field(const char* record, size_t size, int n, size_t* start,
                                 size_t* length);

/* The talvo program, arguments and all: the console, the files, the signals and the exit
 * status; and the talvo-validate program. Only the programs call them. */
TALVO_API int talvo_console_main(int argc, char** argv);
TALVO_API int talvo_console_validate_main(int argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif /* TALVO_H */
