/* A C99 program that uses the installed talvo library as any other program would: through
 * talvo.h, linked by pkg-config or by find_package(talvo). It exits 0 when every call gives
 * what the program itself would, and names the first that does not. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <talvo.h>

static int failures = 0;

/* Reports a failed check by name on standard error and counts it rather than stopping, so one run
   shows every failure; main turns a nonzero count into EXIT_FAILURE. */
static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* True only for an exact match. The length is compared first, so a prefix of `text` fails, and
   `bytes` need not end with a NUL. */
static int same(const char* bytes, size_t size, const char* text) {
  return size == strlen(text) && memcmp(bytes, text, size) == 0;
}

int main(void) {
  char out[64];
  size_t size = 0;
  int outcome;
  talvo_run* run;
  const char* bytes;
  static const char csv[] = "code,name\n490123456789,apple\n12a,pear\n";
  const char* values[2];
  size_t sizes[2];
  int outcomes[2];

  expect(strcmp(talvo_version(), TALVO_VERSION_STRING) == 0, "talvo_version");
  /* Expects the major version to sit above the number's last four decimal digits; for example,
     10203 / 10000 gives 1. */
  expect(talvo_version_number() / 10000 == TALVO_VERSION_MAJOR, "talvo_version_number");

  outcome = talvo_calculate(TALVO_M10W3, "490123456789", 12, out, sizeof out, &size);
  expect(outcome == TALVO_OK && same(out, size, "4901234567894"), "calculate M10W3");
  outcome = talvo_calculate(TALVO_M16, "A1234B", 6, out, sizeof out, &size);
  expect(outcome == TALVO_OK && same(out, size, "A12345B"), "calculate M16");
  outcome = talvo_calculate(TALVO_7DR, "12", 2, out, sizeof out, &size);
  /* A NONE outcome is still expected to fill `out`, with the reason word for that outcome. */
  expect(outcome == TALVO_NONE && same(out, size, talvo_reason_word(outcome)), "calculate none");

  outcome = talvo_validate(talvo_scheme_by_name("JAN"), "4901234567895", 13, out, sizeof out,
                           &size);
  expect(outcome == TALVO_WRONG_CHECK && same(out, size, "4901234567894"), "validate JAN");
  /* A null buffer with zero capacity and a null size pointer is expected to give just the outcome. */
  outcome = talvo_validate(TALVO_GTIN8, "963850747", 9, NULL, 0, NULL);
  expect(outcome == TALVO_LENGTH_ERROR, "validate GTIN-8 length");
  outcome = talvo_validate(TALVO_WEIGHTED_M11, "60", 2, NULL, 0, NULL);
  expect(outcome == TALVO_VALID, "validate weighted M11");

  values[0] = "4901234567894";
  values[1] = "0";
  sizes[0] = 13;
  sizes[1] = 1;
  /* Expects an overall OK even though one value fails; each value's own result comes back in
     `outcomes`. */
  expect(talvo_validate_many(TALVO_GTIN13, values, sizes, 2, outcomes) == TALVO_OK &&
             outcomes[0] == TALVO_VALID && outcomes[1] == TALVO_LENGTH_ERROR,
         "validate_many");

  /* The size is sizeof csv - 1, so the terminating NUL is left out. The expected output turns LF
     into CR LF and adds ",OutPut" to the header. */
  run = talvo_run_csv(csv, sizeof csv - 1, "1", "1", "1", "6", NULL);
  expect(run != NULL, "run_csv");
  if (run != NULL) {
    bytes = talvo_run_output(run, &size);
    expect(talvo_run_status(run) == 0 &&
               same(bytes, size,
                    "code,name,OutPut\r\n490123456789,apple,4901234567894\r\n"
                    "12a,pear,Input Character Error\r\n"),
           "run_csv output");
    talvo_run_free(run);
  }
  /* Check type 11 lies outside the accepted range, so the run is expected to be refused. Its
     message should end with the argument as given and CR LF. */
  run = talvo_run_csv(csv, sizeof csv - 1, "1", "1", "1", "11", NULL);
  expect(run != NULL && talvo_run_outcome(run) == TALVO_RUN_REFUSED, "run_csv refusal");
  if (run != NULL) {
    bytes = talvo_run_message(run, &size);
    expect(size > 4 && memcmp(bytes + size - 4, "11\r\n", 4) == 0, "run_csv refusal text");
    talvo_run_free(run);
  }

  if (failures == 0) printf("talvo %s: every call as expected\n", talvo_version());
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
