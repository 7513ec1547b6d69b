#include "measure.h"

#include <cstdio>

#include "fm_direct.h"
#include "raw_io.h"
#include "scratch.h"

namespace bench {

namespace {

// The variants of one group, named by the index they were added at.
class Group {
 public:
  size_t Add(Variant v) {
    variants_.push_back(std::move(v));
    return variants_.size() - 1;
  }
  void Run(int rounds, bool warmup) { timings_ = RunInterleaved(variants_, rounds, warmup); }
  const Timings &operator[](size_t i) const { return timings_[i]; }
  const Variant &variant(size_t i) const { return variants_[i]; }

 private:
  std::vector<Variant> variants_;
  std::vector<Timings> timings_;
};

std::string BlockName(int32_t block) {
  return block >= (1 << 20) ? std::to_string(block >> 20) + " MiB" : std::to_string(block >> 10) + " KiB";
}

void Progress(const char *what) {
  std::fprintf(stderr, "lbs_bench: %s\n", what);
}

// Runs a copy variant once more and compares the copy with its source.
void VerifyCopy(const Variant &v, const CopyJob &job) {
  v.prepare();
  v.run();
  if (!SameContents(job.source, job.destination)) Die("%s made a copy that differs from its source", v.name.c_str());
}

}  // namespace

std::vector<Row> MeasureCopies(const Settings &s, PluginSession *session) {
  std::vector<Row> rows;
  for (const int32_t block : {4 << 10, 64 << 10, 1 << 20}) {
    const std::string bn = BlockName(block);
    Progress(("copy in blocks of " + bn).c_str());
    const CopyJob job{s.source, s.folder + "/copy.bin", block};
    const bool yieldMode = block >= (64 << 10);
    const bool split = block == (1 << 20);
    const int64_t blocks = (s.size + block - 1) / block;
    auto yields = std::make_shared<YieldCount>();

    Group g;
    const size_t raw = g.Add(RawCopy(job));
    const size_t fm = g.Add(FmCopy(job));
    const size_t rawOffset = g.Add(RawCopy(job, 16));
    const size_t blockCopy = g.Add(PluginBlockCopy(session, job));
    const size_t stringCopy = g.Add(PluginStringCopy(session, job));
    const size_t yieldCopy = yieldMode ? g.Add(PluginBlockCopy(session, job, yields)) : 0;
    const size_t fmAsync = yieldMode ? g.Add(FmAsyncCopy(job)) : 0;
    const size_t fmBuffers = yieldMode ? g.Add(FmCopy(job, true)) : 0;
    const size_t fmAsyncBuffers = yieldMode ? g.Add(FmAsyncCopy(job, true)) : 0;
    const size_t dispatch = split ? g.Add(HostCopyDispatch(session, job, blocks)) : 0;
    const size_t buffers = split ? g.Add(PrescribedReadBuffers(job, blocks)) : 0;
    g.Run(s.rounds, false);
    if (s.verifyCopies) {
      for (size_t i : {raw, fm, rawOffset, blockCopy, stringCopy}) VerifyCopy(g.variant(i), job);
      if (yieldMode) {
        for (size_t i : {yieldCopy, fmAsync, fmBuffers, fmAsyncBuffers}) VerifyCopy(g.variant(i), job);
      }
    }

    auto mbps = [&](size_t i) { return static_cast<double>(s.size) / MedianSeconds(g[i]) / 1e6; };
    const double target = block == (1 << 20) ? 1.3 : block == (64 << 10) ? 1.5 : kNone;
    const std::string rawName = "pread/pwrite";
    rows.push_back({"copy", "ReadBlock/WriteBlock, " + bn, "MB/s", mbps(blockCopy), rawName, mbps(raw),
                    MedianRatio(g[blockCopy], g[raw]), target});
    rows.push_back({"copy", "Read/Write, " + bn, "MB/s", mbps(stringCopy), rawName, mbps(raw),
                    MedianRatio(g[stringCopy], g[raw]), target});
    rows.push_back({"copy", "  File Manager alone, " + bn, "MB/s", mbps(fm), rawName,
                    mbps(raw), MedianRatio(g[fm], g[raw]), kNone});
    rows.push_back({"copy", "  pread/pwrite into page+16, " + bn, "MB/s", mbps(rawOffset), rawName,
                    mbps(raw), MedianRatio(g[rawOffset], g[raw]), kNone});
    if (yieldMode) {
      rows.push_back({"yield", "ReadBlock/WriteBlock, Yield, " + bn, "MB/s", mbps(yieldCopy),
                      "Yield false", mbps(blockCopy), MedianRatio(g[yieldCopy], g[blockCopy]),
                      block == (1 << 20) ? 1.2 : kNone});
      rows.push_back({"yield", "  yields per transfer, " + bn, "yields/transfer", static_cast<double>(yields->yields) /
                                                                          static_cast<double>(yields->transfers),
                      "", kNone, kNone, kNone});
      rows.push_back({"yield", "  File Manager alone, async, polled, " + bn, "MB/s", mbps(fmAsync),
                      "sync", mbps(fm), MedianRatio(g[fmAsync], g[fm]), kNone});
      rows.push_back({"yield", "  same, with the read path's buffers, " + bn, "MB/s", mbps(fmAsyncBuffers),
                      "sync", mbps(fmBuffers), MedianRatio(g[fmAsyncBuffers], g[fmBuffers]), kNone});
    }
    if (split) {
      const double total = NanosPerOperation(g[blockCopy]);
      const double syscalls = NanosPerOperation(g[raw]);
      const double fmTotal = NanosPerOperation(g[fm]);
      const double calls = NanosPerOperation(g[dispatch]);
      rows.push_back({"split", bn + " copy, through the plugin", "ns/block", total, "", kNone, kNone, kNone});
      rows.push_back({"split", "  system calls: pread+pwrite", "ns/block", syscalls, "", kNone, kNone, kNone});
      rows.push_back({"split", "  File Manager layer: its copy less raw", "ns/block", fmTotal - syscalls,
                      "", kNone, kNone, kNone});
      rows.push_back({"split", "  host dispatch: 2 calls doing nothing", "ns/block", calls, "", kNone,
                      kNone, kNone});
      rows.push_back({"split", "  plugin and memoryblocks: the rest", "ns/block", total - fmTotal - calls, "",
                      kNone, kNone, kNone});
      rows.push_back({"split", "    of which prescribed buffers, in C", "ns/block",
                      NanosPerOperation(g[buffers]), "", kNone, kNone, kNone});
    }
  }
  return rows;
}

std::vector<Row> MeasureSmallTransfers(const Settings &s, PluginSession *session) {
  Progress("small transfers");
  const SmallJob read1{s.source, 1, s.smallCalls, s.smallRegion};
  const SmallJob read2{s.source, 2, s.smallCalls, s.smallRegion};
  const SmallJob read4{s.source, 4, s.smallCalls, s.smallRegion};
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
  const size_t trivial = g.Add(HostTrivialCall(session, MetadataJob{s.source, s.smallCalls}));
  g.Run(s.rounds, true);

  auto ns = [&](size_t i) { return NanosPerOperation(g[i]); };
  auto compare = [&](const char *name, size_t plugin, size_t base, double target) -> Row {
    return {"small", name, "ns/call", ns(plugin), g[base].name, ns(base), MedianRatio(g[plugin], g[base]), target};
  };
  std::vector<Row> rows = {
      compare("ReadByte", readByte, pread1, kNone),
      compare("ReadShort", readShort, pread2, kNone),
      compare("ReadLong", readLong, pread4, 2.0),
      compare("WriteLong", writeLong, pwrite4, kNone),
      compare("  File Manager alone, PBReadForkSync 4", fmRead4, pread4, kNone),
      compare("  File Manager alone, PBWriteForkSync 4", fmWrite4, pwrite4, kNone),
  };
  rows.push_back({"split", "ReadLong, through the plugin", "ns/call", ns(readLong), "", kNone, kNone, kNone});
  rows.push_back({"split", "  system call: pread 4", "ns/call", ns(pread4), "", kNone, kNone, kNone});
  rows.push_back({"split", "  File Manager layer: its read less raw", "ns/call", ns(fmRead4) - ns(pread4),
                  "", kNone, kNone, 100});
  rows.push_back({"split", "  host dispatch: a call doing nothing", "ns/call", ns(trivial), "", kNone, kNone,
                  kNone});
  rows.push_back({"split", "  plugin: the rest", "ns/call", ns(readLong) - ns(fmRead4) - ns(trivial), "", kNone,
                  kNone, kNone});
  return rows;
}

std::vector<Row> MeasureMetadata(const Settings &s, PluginSession *session) {
  Progress("metadata");
  const MetadataJob job{s.source, s.metadataCalls};
  Group g;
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

  auto us = [&](size_t i) { return NanosPerOperation(g[i]) / 1000; };
  auto compare = [&](const std::string &name, size_t plugin, size_t base) -> Row {
    return {"metadata", name, "us/call", us(plugin), g[base].name, us(base), MedianRatio(g[plugin], g[base]), kNone};
  };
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
