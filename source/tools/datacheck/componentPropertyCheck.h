#pragma once
// The editor's component property descriptions: every entry names a
// registered class and every field value has the four parts the editor
// reads; the editor would skip the rest without a word. Each fault is a
// warning (which fails the check).

void DataCheck_CheckComponentProperties();
