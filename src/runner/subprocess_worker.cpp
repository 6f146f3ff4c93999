// Subprocess mode. Each pytest process gets an empty standard input and both
// outputs captured (read concurrently by the process layer, so a chatty test
// cannot fill one pipe while we wait on the other), and is always waited for.
#include "runner/subprocess_worker.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/output.h"
#include "platform/process.h"
#include "runner/not_found.h"

namespace vorn {

std::string spawn_failure_text(std::string_view python, std::string_view error) {
    std::string text = "vorn: failed to spawn ";
    text.append(python).append(": ").append(error).push_back('\n');
    return text;
}

std::vector<std::string> pytest_chunk_args(const std::vector<std::string>& pytest_args, const Chunk& chunk) {
    std::vector<std::string> args = {"-q", "--no-header", "-rfE"};
    args.reserve(args.size() + pytest_args.size() + chunk.size());
    args.insert(args.end(), pytest_args.begin(), pytest_args.end());
    args.insert(args.end(), chunk.begin(), chunk.end());
    return args;
}

ChunkOutcome run_chunk_subprocess(const Chunk& chunk, const std::string& python,
                                  const std::vector<std::string>& pytest_args,
                                  std::optional<std::string> coverage_file) {
    platform::SpawnOptions options;
    options.program = python;
    options.args = {"-m", "pytest"};
    std::vector<std::string> args = pytest_chunk_args(pytest_args, chunk);
    options.args.insert(options.args.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    if (coverage_file) options.env_overrides.emplace_back("COVERAGE_FILE", std::move(*coverage_file));

    auto run = platform::run_captured(options);
    ChunkOutcome outcome;
    if (!run) {
        // vorn's own message, so on standard error; pytest said nothing to keep.
        platform::write_stderr(spawn_failure_text(python, run.error()));
        outcome.failed = true;
        outcome.unreported = chunk;
        return outcome;
    }
    std::string out = platform::to_utf8_lossy(run->out);
    const auto& code = run->status.code;
    read_chunk_report(outcome, chunk, code, out);
    if (outcome.failed) {
        out.append(platform::to_utf8_lossy(run->err));
        // pytest writes its usage errors to standard error.
        if (code == kPytestUsageError) outcome.not_found = parse_not_found(out);
        outcome.kept_output = std::move(out);
    }
    return outcome;
}

void subprocess_worker_loop(RunShared& shared, const std::string& python, const std::vector<std::string>& pytest_args,
                            std::optional<std::string_view> coverage_prefix, std::uint64_t maxfail) {
    while (auto chunk = shared.pop_chunk()) {
        ChunkOutcome outcome = run_chunk_finding_tests(shared, std::move(*chunk), [&](const Chunk& args) {
            // Every pytest process gets a fragment of its own, a rerun too.
            std::optional<std::string> coverage_file;
            if (coverage_prefix) coverage_file = shared.next_coverage_file(*coverage_prefix);
            return run_chunk_subprocess(args, python, pytest_args, std::move(coverage_file));
        });
        account_chunk(shared, maxfail, std::move(outcome));
    }
}

RunOutcome run_chunks_subprocess(std::vector<CollectedFile> files, const std::string& python,
                                 const std::vector<std::string>& pytest_args,
                                 std::optional<std::string_view> coverage_prefix, std::uint64_t workers,
                                 std::uint64_t chunk_max, std::uint64_t maxfail, FileArgs args) {
    // The phase starts no more threads than there are chunks.
    std::size_t threads = static_cast<std::size_t>(std::min<std::uint64_t>(workers, SIZE_MAX));
    return run_phase(
        files, chunk_max, threads, WorkerMode::Subprocess,
        [&](RunShared& shared, std::size_t) { subprocess_worker_loop(shared, python, pytest_args, coverage_prefix, maxfail); },
        args);
}

}  // namespace vorn
