// Words and paragraphs: word motion, word case, word deletion into the kill
// ring, word wrap, paragraph filling and killing, and word counts.
#pragma once

namespace tovelin
{

int nextWord(int f, int n);
int previousWord(int f, int n);
int endOfWord(int f, int n);
int caseWordUpper(int f, int n);
int caseWordLower(int f, int n);
int caseWordCapitalize(int f, int n);
int deleteNextWord(int f, int n);
int deletePreviousWord(int f, int n);
int wrapWord(int f, int n);
int fillParagraph(int f, int n);
int killParagraph(int f, int n);
int countWords(int f, int n);

// Breaks joined paragraph text into lines of at most fillcol columns, in place.
void fillBreak(char* text);

} // namespace tovelin
