// The program's entry: a POSIX terminal and clock, and the diary's flow on them.
int main() { return 0; }
