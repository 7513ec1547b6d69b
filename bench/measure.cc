/*
 * Turns settings and a plugin session into result rows for transfers and copies, yielding copies,
 * small transfers and metadata calls. A measuring function adds raw, File Manager and plugin
 * variants to a Group, keeps the indices, runs them interleaved and reads the timings back by
 * index. Variants to be compared must share a Group, because a ratio divides times from the same
 * round. A compared row holds the value, its base, the ratio of times, the target and the spread,
 * with kNone where a figure does not apply.
 */
#include "measure.h"

#include <cstdio>
#include <memory>

#include "fm_direct.h"
#include "pinning.h"
#include "raw_io.h"
#include "scratch.h"
#include "transfers.h"

namespace bench {

namespace {

// The variants of one group, named by the index they were added at.
class Group {
 public:
  // The index stays good as more variants are added, and finds both the variant and, after Run,
  // its timings.
  size_t Add(Variant v) {
    variants_.push_back(std::move(v));
    return variants_.size() - 1;
  }
  // Has to come before operator[] is used, since timings_ is empty until then.
  void Run(int rounds, bool warmup) { timings_ = RunInterleaved(variants_, rounds, warmup); }
  const Timings &operator[](size_t i) const { return timings_[i]; }
  const Variant &variant(size_t i) const { return variants_[i]; }

 private:
  std::vector<Variant> variants_;
  std::vector<Timings> timings_;
};

// Goes to stderr, which keeps it out of what is printed on standard output.
void Progress(const char *what) { std::fprintf(stderr, "lbs_bench: %s\n", what); }

// Runs a copy variant once more and compares the copy with its source.
void VerifyCopy(const Variant &v, const CopyJob &job) {
  // The same order as in a timed run. prepare is called without a test for null, so the variant
  // must have one.
  v.prepare();
  v.run();
  if (!SameContents(job.source, job.destination)) Die("%s made a copy that differs from its source", v.name.c_str());
}

}  // namespace

namespace {

// 512 gives 512 B, 4096 gives 4 KiB and 16777216 gives 16 MiB. The shift drops a remainder, so the
// name is exact for whole units alone.
std::string ChunkName(int32_t chunk) {
  if (chunk >= (1 << 20)) return std::to_string(chunk >> 20) + " MiB";
  if (chunk >= (1 << 10)) return std::to_string(chunk >> 10) + " KiB";
  return std::to_string(chunk) + " B";
}

constexpr Data kData[] = {Data::kRandom, Data::kText};

// The indices of one data kind's variants in a chunk's group.
struct TransferVariants {
  // Places in the Group, without meaning until Add has returned them. The floors are variants too,
  // timed in the same rounds as the calls they are set against.
  size_t pread, preadFresh, readBlockFloor, readBlock, readFloor, read;
  size_t pwrite, pwriteFresh, writeBlock, writeFloor, write;
  size_t rawCopy, fmCopy, blockCopy, stringCopy;
};

}  // namespace

std::vector<Row> MeasureTransfers(const Settings &s, PluginSession *session) {
  std::vector<Row> rows;
  for (const int32_t chunk : {512, 4 << 10, 64 << 10, 1 << 20, 16 << 20}) {
    const std::string cn = ChunkName(chunk);
    Progress(("transfers of " + cn + " a call").c_str());
    const bool large = chunk >= (64 << 10);
    // Text and random bytes in one group, so that their ratio is taken
    // round by round too.
    Group g;
    // Indexed by the value of Data, both when the variants are added and when their timings are
    // read.
    TransferVariants v[2];
    // Where a small read's time goes: the host's own cost of the calls.
    const bool split = chunk == (4 << 10);
    // This and the next index are set and read under the same condition, 4 KiB chunks of random
    // data, so the zeros are not used as indices.
    size_t dispatch = 0;
    size_t dispatchByName = 0;
    for (const Data data : kData) {
      const std::string source = s.SourceFor(data, chunk);
      // The variants of a group share these two destination files, which works because they run
      // one at a time.
      const TransferJob job{source, s.folder + "/written.bin", chunk, FileSize(source)};
      const CopyJob copy{source, s.folder + "/copy.bin", chunk};
      TransferVariants &t = v[static_cast<int>(data)];
      t.pread = g.Add(RawRead(job, false));
      t.preadFresh = g.Add(RawRead(job, true));
      t.readBlockFloor = g.Add(HostShareOfReadBlock(session, job));
      t.readBlock = g.Add(PluginReads(session, job, false));
      t.readFloor = g.Add(HostShareOfRead(session, job));
      t.read = g.Add(PluginReads(session, job, true));
      t.pwrite = g.Add(RawWrite(job, false));
      t.pwriteFresh = g.Add(RawWrite(job, true));
      t.writeBlock = g.Add(PluginWrites(session, job, false));
      t.writeFloor = g.Add(HostShareOfWrite(session, job));
      t.write = g.Add(PluginWrites(session, job, true));
      t.rawCopy = g.Add(RawCopy(copy));
      t.fmCopy = g.Add(FmCopy(copy));
      t.blockCopy = g.Add(PluginBlockCopy(session, copy));
      t.stringCopy = g.Add(PluginStringCopy(session, copy));
      if (split && data == Data::kRandom) {
        dispatch = g.Add(HostReadBlockDispatch(session, job, false));
        dispatchByName = g.Add(HostReadBlockDispatch(session, job, true));
      }
    }
    // The warm-up gives each variant one untimed run, so first-use costs stay out of round 0.
    g.Run(s.rounds, true);
    if (s.verifyCopies) {
      for (const Data data : kData) {
        const TransferVariants &t = v[static_cast<int>(data)];
        const CopyJob copy{s.SourceFor(data, chunk), s.folder + "/copy.bin", chunk};
        // The destination holds the copy of whichever variant ran last, so VerifyCopy makes each
        // copy afresh before comparing. This waits until the timings are complete, so that the
        // comparing does not come between rounds.
        for (size_t i : {t.rawCopy, t.fmCopy, t.blockCopy, t.stringCopy}) VerifyCopy(g.variant(i), copy);
      }
    }

    for (const Data data : kData) {
      const TransferVariants &t = v[static_cast<int>(data)];
      // The rates take a run to move the whole source once. 67108864 bytes in a median of 0.02 s
      // are 3355 MB/s, with a million bytes to the MB.
      const double bytes = static_cast<double>(FileSize(s.SourceFor(data, chunk)));
      const std::string at = cn + " " + DataName(data) + ": ";
      // The ratio is one of times, so above 1 the measured variant is the slower, although its
      // MB/s are then lower. It is the median of the per-round ratios and need not equal the
      // quotient of the two rates in the row.
      auto row = [&](const char *section, const std::string &name, size_t measured, size_t base,
                     const std::string &baseName, double target) {
        // The outline's blanks go before the chunk and data.
        const size_t blanks = name.find_first_not_of(' ');
        // A name that starts with two blanks and floor comes out as two blanks, the chunk and
        // data, then floor, which keeps the indentation at the front. The name needs at least one
        // character that is not a blank.
        rows.push_back({section, name.substr(0, blanks) + at + name.substr(blanks), "MB/s",
                        bytes / MedianSeconds(g[measured]) / 1e6, baseName, bytes / MedianSeconds(g[base]) / 1e6,
                        MedianRatio(g[measured], g[base]), target, RatioSpread(g[measured], g[base])});
      };
      const double none = kNone;
      // The target applies to the 4 KiB chunk; at other sizes the ratio is shown without one.
      row("reads", "ReadBlock", t.readBlock, t.pread, "pread", chunk == (4 << 10) ? 1.6 : none);
      row("reads", "  floor: new memoryblock + pread", t.readBlockFloor, t.pread, "pread", none);
      // Measured against the floor, the ratio leaves out the new memoryblock and the pread, which
      // the plugin cannot avoid. The target starts at 64 KiB a call.
      row("reads", "  ReadBlock over its floor", t.readBlock, t.readBlockFloor, "floor", large ? 1.2 : none);
      row("reads", "Read", t.read, t.pread, "pread", none);
      row("reads", "  floor: pread + new string", t.readFloor, t.pread, "pread", none);
      row("reads", "  Read over its floor", t.read, t.readFloor, "floor", large ? 1.2 : none);
      // Added on the text pass alone, so the comparison appears once per chunk size. Both indices
      // belong to g, so their rounds match.
      if (data == Data::kText) {
        row("reads", "  Read on text over Read on random", t.read, v[static_cast<int>(Data::kRandom)].read,
            "Read random", large ? 1.1 : none);
      }
      row("reads", "pread, fresh buffer each call", t.preadFresh, t.pread, "pread", none);
      row("writes", "WriteBlock", t.writeBlock, t.pwrite, "pwrite", large ? 1.1 : none);
      row("writes", "Write", t.write, t.pwrite, "pwrite", none);
      row("writes", "  floor: string data + pwrite", t.writeFloor, t.pwrite, "pwrite", none);
      row("writes", "  Write over its floor", t.write, t.writeFloor, "floor", large ? 1.1 : none);
      row("writes", "pwrite, fresh buffer each call", t.pwriteFresh, t.pwrite, "pwrite", none);
      row("copies", "ReadBlock/WriteBlock", t.blockCopy, t.rawCopy, "pread/pwrite", none);
      row("copies", "Read/Write", t.stringCopy, t.rawCopy, "pread/pwrite", none);
      row("copies", "  File Manager alone", t.fmCopy, t.rawCopy, "pread/pwrite", none);
      if (split && data == Data::kRandom) {
        // Per call and not per byte, so that the parts below can be subtracted from one another.
        auto ns = [&](size_t i) { return NanosPerOperation(g[i]); };
        auto add = [&](const std::string &name, double value) {
          rows.push_back({"split", name, "ns/call", value, "", kNone, kNone, kNone});
        };
        add(at + "ReadBlock, through the plugin", ns(t.readBlock));
        add("  floor: new memoryblock + pread", ns(t.readBlockFloor));
        add("  host dispatch: ReadBlock(0)", ns(dispatch));
        // What remains once the floor and the dispatch are taken away: 900, 700 and 50 ns would
        // leave 150. It is a difference of medians, so noise can push it below zero.
        add("  File Manager and plugin: the rest", ns(t.readBlock) - ns(t.readBlockFloor) - ns(dispatch));
        // In brackets because it is another way to make the call, not a further part of the sum
        // above.
        add("  (host dispatch by name: ReadBlock(0))", ns(dispatchByName));
      }
    }
  }
  return rows;
}

std::vector<Row> MeasureYield(const Settings &s, PluginSession *session) {
  std::vector<Row> rows;
  const std::vector<int> allowed = AllowedProcessors();
  struct Pinning {
    const char *name;
    std::vector<int> processors;
  };
  // The first processor can be taken without a test, since SettingsIn ends the program when it
  // finds none.
  std::vector<Pinning> pinnings{{"one core", {s.yieldProcessors[0]}}};
  // With a single processor there is no second setup, and the yield rows are those for one core
  // alone.
  if (s.yieldProcessors.size() > 1) pinnings.push_back({"two cores", s.yieldProcessors});
  for (const Pinning &pinning : pinnings) {
    for (const int32_t chunk : {64 << 10, 1 << 20}) {
      const std::string cn = ChunkName(chunk);
      Progress(("Yield, " + cn + ", " + pinning.name).c_str());
      const CopyJob job{s.SourceFor(Data::kRandom, chunk), s.folder + "/copy.bin", chunk};
      // Made anew for each chunk size and pinning. The asynchronous plugin copy is the one variant
      // given it, so the others add nothing to its counts.
      auto yields = std::make_shared<YieldCount>();
      Group g;
      const std::vector<int> processors = pinning.processors;
      // Puts the pinning into prepare, where it happens before each run and outside the clock. The
      // synchronous variants are wrapped as well, so a ratio compares ways of waiting and not
      // different sets of processors.
      auto pinned = [&](Variant v) {
        // Taken out first, because the new closure replaces v.prepare and still has to call the
        // old one.
        auto prepare = v.prepare;
        v.prepare = [processors, prepare] {
          PinProcess(processors);
          if (prepare) prepare();
        };
        return v;
      };
      const size_t sync = g.Add(pinned(PluginBlockCopy(session, job)));
      const size_t async = g.Add(pinned(PluginBlockCopy(session, job, yields)));
      const size_t fmSync = g.Add(pinned(FmCopy(job)));
      const size_t fmAsync = g.Add(pinned(FmYieldingCopy(job)));
      g.Run(s.rounds, true);
      PinProcess(allowed);
      if (s.verifyCopies) {
        for (size_t i : {async, fmAsync}) VerifyCopy(g.variant(i), job);
      }
      const double bytes = static_cast<double>(FileSize(job.source));
      const std::string at = cn + ", " + pinning.name + ": ";
      // The base is the same copy without yielding, on the same processors, so the ratio shows
      // what yielding costs or gains.
      rows.push_back({"yield", at + "ReadBlock/WriteBlock, Yield", "MB/s", bytes / MedianSeconds(g[async]) / 1e6,
                      "Yield false", bytes / MedianSeconds(g[sync]) / 1e6, MedianRatio(g[async], g[sync]), 1.2,
                      RatioSpread(g[async], g[sync])});
      // The same comparison without host and plugin, to show how much of the change comes from the
      // File Manager's asynchronous calls themselves.
      rows.push_back({"yield", "  " + at + "floor: File Manager, async", "MB/s",
                      bytes / MedianSeconds(g[fmAsync]) / 1e6, "synchronous", bytes / MedianSeconds(g[fmSync]) / 1e6,
                      MedianRatio(g[fmAsync], g[fmSync]), kNone, RatioSpread(g[fmAsync], g[fmSync])});
      // 300 yields over 100 transfers give 3. There is nothing to compare this with, so the other
      // figures are kNone.
      rows.push_back({"yield", "  " + at + "yields per transfer", "yields/transfer",
                      static_cast<double>(yields->yields) / static_cast<double>(yields->transfers), "", kNone, kNone,
                      kNone, kNone});
    }
  }
  return rows;
}

std::vector<Row> MeasureSmallTransfers(const Settings &s, PluginSession *session) {
  Progress("small transfers");
  // The three read jobs differ in width alone, and a plugin read is later set against the pread of
  // its own width. By default 200000 calls of 4 bytes cover 800000 of the region's 1048576 bytes,
  // so the File Manager variant does not go back to the start within a run.
  const SmallJob read1{s.SourceFor(Data::kRandom, 1 << 20), 1, s.smallCalls, s.smallRegion};
  const SmallJob read2{s.SourceFor(Data::kRandom, 1 << 20), 2, s.smallCalls, s.smallRegion};
  const SmallJob read4{s.SourceFor(Data::kRandom, 1 << 20), 4, s.smallCalls, s.smallRegion};
  // Writes go to a separate file, so the source that the reads and the later groups use keeps its
  // contents.
  const SmallJob write4{s.smallFile, 4, s.smallCalls, s.smallRegion};

  Group g;
  const size_t pread1 = g.Add(RawSmallRead(read1));
  const size_t pread2 = g.Add(RawSmallRead(read2));
  const size_t pread4 = g.Add(RawSmallRead(read4));
  const size_t pwrite4 = g.Add(RawSmallWrite(write4));
  const size_t fmRead4 = g.Add(FmSmallRead(read4));
  const size_t fmWrite4 = g.Add(FmSmallWrite(write4));
  const size_t readByte = g.Add(PluginSmallRead(session, read1, "ReadByte"));
  const size_t readShort = g.Add(PluginSmallRead(session, read2, "ReadShort"));
  const size_t readLong = g.Add(PluginSmallRead(session, read4, "ReadLong"));
  const size_t writeLong = g.Add(PluginSmallWrite(session, write4, "WriteLong"));
  // Carries the small-call count, so the empty host calls are repeated as often as the transfers
  // they are subtracted from.
  const MetadataJob calls{s.SourceFor(Data::kRandom, 1 << 20), s.smallCalls};
  const size_t trivial = g.Add(HostTrivialCall(session, calls, false));
  const size_t trivialByName = g.Add(HostTrivialCall(session, calls, true));
  g.Run(s.rounds, true);

  auto ns = [&](size_t i) { return NanosPerOperation(g[i]); };
  // The base's label comes from its timings, so it follows the variant's name without being
  // repeated here.
  auto compare = [&](const char *name, size_t plugin, size_t base, double target) -> Row {
    return {"small",
            name,
            "ns/call",
            ns(plugin),
            g[base].name,
            ns(base),
            MedianRatio(g[plugin], g[base]),
            target,
            RatioSpread(g[plugin], g[base])};
  };
  // Plugin and File Manager rows are set against the raw call of the same width, so the two can be
  // read side by side.
  std::vector<Row> rows = {
      compare("ReadByte", readByte, pread1, kNone),
      compare("ReadShort", readShort, pread2, kNone),
      compare("ReadLong", readLong, pread4, 1.3),
      compare("WriteLong", writeLong, pwrite4, kNone),
      compare("  File Manager alone, PBReadForkSync 4", fmRead4, pread4, kNone),
      compare("  File Manager alone, PBWriteForkSync 4", fmWrite4, pwrite4, kNone),
  };
  // From here the time of one ReadLong is taken apart. The four indented rows without brackets add
  // up to it: with 500 ns in all, 200 for pread, 260 for the File Manager read and 80 for the
  // empty call, they are 200, 60, 80 and 160.
  rows.push_back({"split", "ReadLong, through the plugin", "ns/call", ns(readLong), "", kNone, kNone, kNone});
  rows.push_back({"split", "  system call: pread 4", "ns/call", ns(pread4), "", kNone, kNone, kNone});
  // The File Manager read contains the system call, so the raw read is taken off to leave the
  // layer itself. There is no ratio here, so the target of 100 stands beside a value in ns per
  // call.
  rows.push_back(
      {"split", "  File Manager layer: its read less raw", "ns/call", ns(fmRead4) - ns(pread4), "", kNone, kNone, 100});
  rows.push_back({"split", "  host dispatch: a call doing nothing", "ns/call", ns(trivial), "", kNone, kNone, kNone});
  // The raw read is not subtracted again, since it is already inside fmRead4. As a difference of
  // medians this can come out negative when the parts are noisy.
  rows.push_back(
      {"split", "  plugin: the rest", "ns/call", ns(readLong) - ns(fmRead4) - ns(trivial), "", kNone, kNone, kNone});
  // Stands outside the sum, as an alternative to the dispatch row above.
  rows.push_back(
      {"split", "  (host dispatch by name: the same call)", "ns/call", ns(trivialByName), "", kNone, kNone, kNone});
  return rows;
}

std::vector<Row> MeasureMetadata(const Settings &s, PluginSession *session) {
  Progress("metadata");
  // One file and one count serve the whole group, so differences come from the calls and not from
  // what they are asked about.
  const MetadataJob job{s.SourceFor(Data::kRandom, 1 << 20), s.metadataCalls};
  Group g;
  // The three raw variants are the bases: stat for sizes asked by path, fstat for the length of an
  // open file, and open with close for streams.
  const size_t stat = g.Add(RawStat(job));
  const size_t fstat = g.Add(RawFstat(job));
  const size_t openClose = g.Add(RawOpenClose(job));
  const size_t fmCatalog = g.Add(FmCatalogSizes(job));
  const size_t fmForkSize = g.Add(FmForkSize(job));
  const size_t fmOpenClose = g.Add(FmOpenClose(job));
  const size_t totalLength = g.Add(PluginLogicalTotalLength(session, job));
  const size_t length = g.Add(PluginLength(session, job));
  const size_t streamOpenClose = g.Add(PluginOpenClose(session, job));
  g.Run(s.rounds, true);

  // 1500 ns become 1.5. The ratios are taken from the timings themselves, so the change of unit
  // does not touch them.
  auto us = [&](size_t i) { return NanosPerOperation(g[i]) / 1000; };
  auto compare = [&](const std::string &name, size_t plugin, size_t base) -> Row {
    return {"metadata",
            name,
            "us/call",
            us(plugin),
            g[base].name,
            us(base),
            MedianRatio(g[plugin], g[base]),
            kNone,
            RatioSpread(g[plugin], g[base])};
  };
  // Rows come in pairs with the same base: first the plugin's call, then the File Manager calls
  // alone. The gap between the two ratios is what host and plugin add.
  return {
      compare("LogicalFileTotalLengthQZT", totalLength, stat),
      compare("  File Manager alone, catalog sizes", fmCatalog, stat),
      compare("Length", length, fstat),
      compare("  File Manager alone, FSGetForkSize", fmForkSize, fstat),
      compare("OpenAsLargeBinaryStreamQZT+Close", streamOpenClose, openClose),
      compare("  File Manager alone, open+close", fmOpenClose, openClose),
  };
}

}  // namespace bench
