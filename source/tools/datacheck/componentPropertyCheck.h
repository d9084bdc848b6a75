#pragma once
// The editor's component property descriptions: every entry names a
// registered class and every field value has the four parts the editor
// reads; the editor would skip the rest without a word. Each fault is a
// warning (which fails the check). A class with two entries is one too:
// entries are found by name, so the editor would read the last one twice.

void DataCheck_CheckComponentProperties();
