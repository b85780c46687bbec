// The thumbnailer program run as a file manager runs it: registered into a
// temporary data folder and registry, its command taken from the written
// thumbnailer entry with %s, %i and %o filled in, on one file of each
// registered kind; damaged files end the run with status 1 and a message,
// never a crash.
#include "tests/shellex/ShellExTestSupport.h"

#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// Runs the thumbnailer as a separate process and judges it by its exit status, its error text and
// the picture it writes. The fixture first registers the program in the temporary data folder,
// then reads the command back from the entry written there, so the tests use the command line a
// file manager would see. RunProgram starts the processes and passes on this environment, which
// carries the temporary folders to the child. Status 0 means a picture was written, 1 that none
// could be made, and 2 that the command line was wrong.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The status stays -1 if the program could not be started, which no exit code can equal.
struct ProgramRun {
  int status = -1;
  std::string errors;
};

// Starts the program named by the first argument, waits for it to end and returns its status with
// what it wrote to standard error. The arguments go over as a vector without a shell, so blanks in
// a path need no quoting.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const fs::path& errorFile)
{
  // The pointers borrow the strings in the arguments, which have to outlive the spawn. The cast
  // only meets the function's signature.
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  // The argument vector has to end with a null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is redirected in the child only. Truncating the file keeps an earlier run's
  // messages out of this result.
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  ProgramRun run;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // Waiting here also means that the error file is complete before it is read below.
    waitpid(child, &status, 0);
    // A program ended by a signal gets 128 plus the signal number, as in a shell: a segmentation
    // fault (11) gives 139, so a crash can't pass for status 1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(errorFile);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

// The Exec line's words (the entry's values hold no quoted blanks here,
// as the build folder has none).
std::vector<std::string> ExecWords(const fs::path& entry)
{
  std::ifstream in(entry);
  std::string line;
  std::vector<std::string> words;
  while (std::getline(in, line)) {
    // Searching at position 0 only makes this a test of the line's start, so "TryExec=" doesn't
    // match.
    if (line.rfind("Exec=", 0) != 0)
      continue;
    std::istringstream split(line.substr(5));
    for (std::string word; split >> word;)
      words.push_back(word);
  }
  return words;
}

class Thumbnailer : public shellextest::TempRegistry {
 protected:
  void SetUp() override
  {
    TempRegistry::SetUp();
    m_files = qixtest::TempDir("thumbnailer-files");
    // Registration needs the data folder made by the base set-up. If an ASSERT here fails, gtest
    // skips the test body.
    const ProgramRun registered = RunProgram({QIX_SHELLEX_THUMBNAILER, "--register"}, m_files / "register.txt");
    ASSERT_EQ(registered.status, 0) << registered.errors;
    m_exec = ExecWords(m_dataHome / "thumbnailers" / "qixview2.thumbnailer");
    // The program and its three placeholders make at least four words; a test below reads the
    // first without checking again.
    ASSERT_GE(m_exec.size(), 4u);
  }

  // Runs the entry's command for the input at 256 pixels.
  ProgramRun Thumbnail(const fs::path& input, const fs::path& output)
  {
    // A placeholder is replaced only where it is a whole word, and its value stays one argument.
    std::vector<std::string> arguments;
    for (const std::string& word : m_exec) {
      if (word == "%s")
        arguments.push_back("256");
      else if (word == "%i")
        arguments.push_back(input.string());
      else if (word == "%o")
        arguments.push_back(output.string());
      else
        arguments.push_back(word);
    }
    return RunProgram(arguments, m_files / "errors.txt");
  }

  fs::path m_files;
  std::vector<std::string> m_exec;
};

TEST_F(Thumbnailer, EntryNamesTheProgramAndTheSlideTypes)
{
  std::ifstream in(m_dataHome / "thumbnailers" / "qixview2.thumbnailer");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("TryExec=" + std::string(QIX_SHELLEX_THUMBNAILER)), std::string::npos);
  EXPECT_EQ(m_exec[0], QIX_SHELLEX_THUMBNAILER);
  EXPECT_NE(text.str().find("image/x-qix-svs;"), std::string::npos);
  EXPECT_TRUE(fs::exists(m_dataHome / "mime" / "packages" / "qixview2.xml"));
  // Unregistering has to take the entry away again, not just report success.
  const ProgramRun unregistered = RunProgram({QIX_SHELLEX_THUMBNAILER, "--unregister"}, m_files / "unregister.txt");
  EXPECT_EQ(unregistered.status, 0) << unregistered.errors;
  EXPECT_FALSE(fs::exists(m_dataHome / "thumbnailers" / "qixview2.thumbnailer"));
}

TEST_F(Thumbnailer, WritesAValidPngOfEachRegisteredKind)
{
  if (qixtest::TestDataDir().empty())
    GTEST_SKIP() << "sample files absent";
  const fs::path data = qixtest::TestDataDir();
  const fs::path mrxs = m_files / "mrxs";
  fs::create_directories(mrxs);
  const std::string writer = "/usr/bin/python3 " + (fs::path(QIX_SOURCE_DIR) / "tests/formats/mrxs/mrxs_writer.py").string() +
                             " " + mrxs.string() + " '{}'";
  // The MRXS sample is generated on the spot. If the script fails, that is recorded as a failure,
  // but the other four kinds are still tested.
  const bool haveMrxs = std::system(writer.c_str()) == 0;
  std::vector<fs::path> inputs = {data / "svs/CMU-1-Small-Region.svs",
                                  data / "dicom/gcp-wsi2dcm-cmu1-small-region/level-0-frames-0-30.dcm",
                                  data / "czi/aicspylibczi/RGB-8bit.czi", data / "vsi/vsi-ets-test-jpg2k.vsi"};
  if (haveMrxs)
    inputs.push_back(mrxs / "slide.mrxs");
  else
    ADD_FAILURE() << "the MRXS writer (python3-pil) did not run";
  // This outside check is optional; without the tool, opening the picture below still shows that
  // it can be read.
  const bool pngcheck = fs::exists("/usr/bin/pngcheck");
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const fs::path output = m_files / (input.filename().string() + ".png");
    const ProgramRun run = Thumbnail(input, output);
    ASSERT_EQ(run.status, 0) << run.errors;
    if (pngcheck) {
      EXPECT_EQ(std::system(("/usr/bin/pngcheck -q " + output.string() + " >/dev/null").c_str()), 0);
    }
    auto png = OpenImage(output.string());
    ASSERT_TRUE(png);
    const qixSize size = png->GetRawPixelDimensions();
    EXPECT_LE(size.width, 256);
    EXPECT_LE(size.height, 256);
    // With the two limits above, this means the picture fills the 256 box along its longer side: a
    // 1000 x 500 source would give 256 x 128.
    EXPECT_EQ(std::max(size.width, size.height), 256);
    // A picture of a single colour has variance 0.
    EXPECT_GT(png->Variance(qixEmptyOptions), 1.0) << "the thumbnail is blank";
  }
}

TEST_F(Thumbnailer, DamagedFilesEndWithStatusOneAndAMessage)
{
  if (qixtest::TestDataDir().empty())
    GTEST_SKIP() << "sample files absent";
  const fs::path data = qixtest::TestDataDir();
  // The absent file is never created, and the empty one is made on the next line.
  std::vector<fs::path> inputs = {data / "svs/broken.svs", m_files / "absent.svs", m_files / "empty.svs"};
  std::ofstream(m_files / "empty.svs").flush();
  struct Cut {
    fs::path source;
    std::uintmax_t bytes;
  };
  const Cut cuts[] = {
      {data / "svs/CMU-1-Small-Region.svs", 16},     {data / "svs/CMU-1-Small-Region.svs", 4096},
      {data / "svs/CMU-1-Small-Region.svs", 200000}, {data / "svs/CMU-1-Small-Region.svs", 1500000},
      {data / "czi/aicspylibczi/RGB-8bit.czi", 600}, {data / "czi/aicspylibczi/RGB-8bit.czi", 900000},
      {data / "vsi/vsi-ets-test-jpg2k.vsi", 50000},
  };
  for (const Cut& cut : cuts) {
    // The byte count in the name keeps cuts of one source apart, as in
    // "16-CMU-1-Small-Region.svs", and the extension stays at the end.
    const fs::path copy = m_files / (std::to_string(cut.bytes) + "-" + cut.source.filename().string());
    fs::copy_file(cut.source, copy, fs::copy_options::overwrite_existing);
    // A count has to be below the source's size, since a larger one would pad the file with zeros
    // instead of cutting it.
    fs::resize_file(copy, cut.bytes);
    inputs.push_back(copy);
  }
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const fs::path output = m_files / "out.png";
    // The runs share one output name, so a picture left by the previous input would spoil the
    // checks on its existence.
    fs::remove(output);
    const ProgramRun run = Thumbnail(input, output);
    if (run.status == 0) {
      // A cut that leaves the picture's own data whole may still draw.
      EXPECT_TRUE(fs::exists(output));
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("no thumbnail"), std::string::npos) << run.errors;
    // In a build with sanitizers, their reports go to standard error, so they are caught even if
    // the status is 1.
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(Thumbnailer, WrongCommandLinesAreRefused)
{
  // The first element is spelled out because the list's element type is deduced from it; the
  // others are then converted. They cover no arguments, a size of zero, a size that is no number
  // and an unknown option.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{QIX_SHELLEX_THUMBNAILER}, {QIX_SHELLEX_THUMBNAILER, "-s", "0", "a.svs", "b.png"},
        {QIX_SHELLEX_THUMBNAILER, "-s", "big", "a.svs", "b.png"}, {QIX_SHELLEX_THUMBNAILER, "--bogus"}}) {
    const ProgramRun run = RunProgram(arguments, m_files / "usage.txt");
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_FALSE(run.errors.empty());
  }
}

}  // namespace
