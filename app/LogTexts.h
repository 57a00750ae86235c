#pragma once

#include <QCoreApplication>

#include "link/PrintLog.h"

namespace velmar {

// The print log's lines in the window's language. Runs started from the
// command line write its English ones into the same file; the log view
// knows both.
class LogTexts : public PrintLogWords {
  Q_DECLARE_TR_FUNCTIONS(LogTexts)

 public:
  // What a run's first line begins with, before translation.
  static const char* const kRunOpening;

  QString openRefused(const QString& portName, const EComPort& error) const override;
  QString runBegins(const RunBeginFacts& facts) const override;
  QString answer(const AnswerFacts& facts) const override;
  QString silence(const SilenceFacts& facts) const override;
  QString runEnds(const RunEndFacts& facts) const override;
  QString runOpening() const override;

  // Every beginning a run's first line may have in a log: this window's,
  // the source language's and the command line's.
  static QStringList runOpenings();
};

}  // namespace velmar
