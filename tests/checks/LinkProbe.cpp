// Linked with one whole core library: the link fails if any of its objects
// needs a symbol the library's declared dependencies do not provide.
int main()
{
    return 0;
}
