// The firmware's entry: everything it does is in the library.
int dso2_main(int argc, char** argv);

int main(int argc, char** argv)
{
    return dso2_main(argc, argv);
}
