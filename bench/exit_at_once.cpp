// The start-up benchmark's reference: a program that loads the player's
// shared libraries and ends at once, so that what is left of the player's
// start-up beside it is the player's own work.
int main() {
    return 0;
}
