/* Does nothing: the start-up floor that whole_process.sh measures mkbnd against. */
int main(void) {
    return 0;
}
